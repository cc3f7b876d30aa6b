// The trainer's watch page: shows a learner's running course read-only, as the learner sees
// it (screen.js), with the tones shown and played only when the trainer asks. When the learner
// has no course running, the page says so and waits for one to start. It sends no keys.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const learner = new URLSearchParams(location.search).get("learner") || "";
  $("who").textContent = `Watching ${learner}`;
  document.title = `Watching ${learner}`;

  const screen = CourseScreen.create({
    canvas: $("screen"), monitor: $("monitor"), textCopy: $("screen-text"), aspect: $("aspect"),
    hooks: {
      ended: (message) => {
        watch.ended = message;
        notice(`${learner}'s course ended: ${message}`);
      },
      waiting: () => { watch.waits++; },
      tone: (hz, ms) => showTone(hz, ms),
    },
  });
  screen.playTones = false;

  // What the tests can read: whether the page is connected, frames drawn, waits seen.
  const watch = (window.watchPage = {
    get tones() { return screen.tones; },
    get frames() { return screen.frames; },
    connected: false, ended: null, waits: 0, idle: false,
  });

  function status(text) { $("status").textContent = text; }
  function notice(text) { $("notice").textContent = text; }

  let toneTimer = null;
  function showTone(hz, ms) {
    $("tone").textContent = `\u266a tone ${Math.round(hz)} Hz, ${Math.round(ms)} ms`;
    clearTimeout(toneTimer);
    toneTimer = setTimeout(() => { $("tone").textContent = ""; }, Math.max(400, ms));
  }
  $("play-tones").addEventListener("change", () => {
    screen.playTones = $("play-tones").checked;
    if (screen.playTones) screen.startSound();
  });

  // --- The connection ---------------------------------------------------------------------
  let retries = 0;
  function connect() {
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    const ws = new WebSocket(
      `${scheme}//${location.host}/ws/watch?learner=${encodeURIComponent(learner)}`);
    ws.binaryType = "arraybuffer";
    ws.onopen = () => ws.send(screen.hello());
    ws.onmessage = (event) => {
      if (!(event.data instanceof ArrayBuffer)) return;
      if (!watch.connected) {
        watch.connected = true;
        watch.idle = false;
        watch.ended = null;
        retries = 0;
        status("");
        notice("");
      }
      screen.handleMessage(event.data);
    };
    ws.onclose = (event) => {
      const was = watch.connected;
      watch.connected = false;
      if (event.code === 4004 || event.code === 1000) {
        // No course running (or it just ended): look again every few seconds.
        watch.idle = true;
        if (event.code === 4004 || !was)
          notice(`${learner} has no course running. This page waits for one to start.`);
        status("");
        return setTimeout(connect, 3000);
      }
      if (event.code === 4002) return location.reload();
      if (event.code === 1008) return status("This page may only watch.");
      if (event.code === 4005) return location.assign("/");
      status("connection lost, reconnecting");
      setTimeout(connect, Math.min(15000, 500 * 2 ** retries++));
    };
  }
  connect();
})();
