// The course page: signs the learner in, shows their running course on a canvas exactly as
// the PC drew it, sends their keys, plays the speaker's tones, lists their printouts and keeps
// a text copy of the screen. The wire protocol is described in docs/web-protocol.md.
"use strict";

(() => {
  const VERSION = 1;
  const R = {
    hello: 1, mode: 2, colours: 3, textCells: 4, cursor: 5, graphicsArea: 6, textRow: 7,
    tone: 8, bell: 9, printout: 10, ended: 11, waiting: 12,
  };
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d", { alpha: false });

  // What the tests and the learner's assistive tools can read: tones heard, frames drawn.
  const page = (window.coursePage = {
    tones: [], frames: 0, printouts: [], ended: null, waits: 0, keysSent: 0, course: null,
  });

  // --- The screen -------------------------------------------------------------------------
  let font = null;                 // 256 x 8 bytes
  let rgb = [];                    // 16 PC colours as 0xAABBGGRR (ImageData order)
  let rgbCss = [];                 // the same as CSS colours
  let unicode = new Array(256);    // code page 437 to Unicode
  const toPcTable = new Map();
  let mode = 0;                    // 0 80-column text, 1 40-column text, 2 graphics
  let columns = 80;
  let image = null, pixels32 = null;
  const cells = new Uint8Array(25 * 80 * 2);    // character, attribute
  let cursor = { shown: false, row: 1, column: 1, first: 6, last: 7 };
  const graphics = new Uint8Array(320 * 200);   // pixel values 0-3
  let graphicsColours = [0, 3, 5, 7];
  const textRows = new Array(25).fill("");
  const rowSpans = [];
  let dirty = false;

  for (let row = 0; row < 25; ++row) {
    const span = document.createElement("span");
    $("screen-text").appendChild(span);
    rowSpans.push(span);
  }

  function setMode(newMode, border) {
    mode = newMode;
    columns = mode === 0 ? 80 : 40;
    const width = mode === 0 ? 640 : 320;
    if (canvas.width !== width || !image) {
      canvas.width = width;
      canvas.height = 200;
    }
    image = context.createImageData(width, 200);
    pixels32 = new Uint32Array(image.data.buffer);
    pixels32.fill(rgb[0] || 0xff000000);
    cells.fill(0);
    graphics.fill(0);
    for (let row = 0; row < 25; ++row) setTextRow(row + 1, "");
    $("monitor").style.backgroundColor = rgbCss[border] || "#000";
    fit();
    dirty = true;
  }

  function drawCell(row, column) {
    const at = ((row - 1) * 80 + (column - 1)) * 2;
    const ch = cells[at], attr = cells[at + 1];
    const fg = rgb[attr & 15], bg = rgb[(attr >> 4) & 15];
    const hasCursor = cursor.shown && cursor.row === row && cursor.column === column;
    const width = canvas.width;
    for (let y = 0; y < 8; ++y) {
      const bits = font[ch * 8 + y];
      const cursorLine = hasCursor && y >= cursor.first && y <= cursor.last;
      let p = ((row - 1) * 8 + y) * width + (column - 1) * 8;
      for (let x = 0; x < 8; ++x, ++p) pixels32[p] = cursorLine || (bits >> (7 - x)) & 1 ? fg : bg;
    }
  }

  function textOfRow(row) {
    let text = "";
    for (let column = 1; column <= columns; ++column)
      text += unicode[cells[((row - 1) * 80 + (column - 1)) * 2]];
    return text;
  }

  function setTextRow(row, text) {
    textRows[row - 1] = text;
    rowSpans[row - 1].textContent = text + "\n";
  }

  function textCells(d, payload) {
    const row = d.getUint8(payload), column = d.getUint8(payload + 1), count = d.getUint8(payload + 2);
    for (let i = 0; i < count; ++i) {
      const at = ((row - 1) * 80 + (column - 1 + i)) * 2;
      cells[at] = d.getUint8(payload + 3 + 2 * i);
      cells[at + 1] = d.getUint8(payload + 4 + 2 * i);
      drawCell(row, column + i);
    }
    setTextRow(row, textOfRow(row));
  }

  function setCursor(d, payload) {
    const old = cursor;
    cursor = {
      shown: d.getUint8(payload) !== 0, row: d.getUint8(payload + 1),
      column: d.getUint8(payload + 2), first: d.getUint8(payload + 3), last: d.getUint8(payload + 4),
    };
    if (mode === 2) return;
    if (old.row >= 1 && old.row <= 25 && old.column >= 1 && old.column <= columns)
      drawCell(old.row, old.column);
    if (cursor.row >= 1 && cursor.row <= 25 && cursor.column >= 1 && cursor.column <= columns)
      drawCell(cursor.row, cursor.column);
  }

  function drawGraphics(x0, y0, width, height) {
    const colours = graphicsColours.map((c) => rgb[c]);
    for (let y = y0; y < y0 + height; ++y)
      for (let x = x0; x < x0 + width; ++x) pixels32[y * 320 + x] = colours[graphics[y * 320 + x]];
  }

  function unpackRuns(bytes, expected) {
    const out = new Uint8Array(expected);
    let i = 0, n = 0;
    while (i < bytes.length && n <= expected) {
      const count = bytes[i++];
      if (count < 128) {
        for (let k = 0; k <= count; ++k) out[n++] = bytes[i++];
      } else {
        const value = bytes[i++];
        for (let k = 0; k < count - 125; ++k) out[n++] = value;
      }
    }
    return out;
  }

  function graphicsArea(bytes) {
    const x4 = bytes[0], y0 = bytes[1], width4 = bytes[2], height = bytes[3], coding = bytes[4];
    const data = coding === 1 ? unpackRuns(bytes.subarray(5), width4 * height) : bytes.subarray(5);
    for (let y = 0; y < height; ++y)
      for (let bx = 0; bx < width4; ++bx) {
        const byte = data[y * width4 + bx];
        const p = (y0 + y) * 320 + (x4 + bx) * 4;
        graphics[p] = (byte >> 6) & 3;
        graphics[p + 1] = (byte >> 4) & 3;
        graphics[p + 2] = (byte >> 2) & 3;
        graphics[p + 3] = byte & 3;
      }
    drawGraphics(x4 * 4, y0, width4 * 4, height);
  }

  const utf8 = new TextDecoder("utf-8");

  function handleMessage(buffer) {
    const bytes = new Uint8Array(buffer);
    const d = new DataView(buffer);
    let at = 0;
    while (at < bytes.length) {
      const type = bytes[at++];
      let length = 0, shift = 0, b;
      do {
        b = bytes[at++];
        length += (b & 0x7f) * 2 ** shift;
        shift += 7;
      } while (b & 0x80);
      const payload = at;
      const body = bytes.subarray(at, at + length);
      at += length;
      switch (type) {
        case R.hello: hello(body); break;
        case R.mode: setMode(body[0], body[1]); break;
        case R.colours:
          graphicsColours = Array.from(body.subarray(0, 4));
          if (mode === 2) drawGraphics(0, 0, 320, 200);
          break;
        case R.textCells: textCells(d, payload); break;
        case R.cursor: setCursor(d, payload); break;
        case R.graphicsArea: graphicsArea(body); break;
        case R.textRow: setTextRow(body[0], utf8.decode(body.subarray(1)).padEnd(columns, " ")); break;
        case R.tone: tone(d.getFloat32(payload, true), d.getFloat32(payload + 4, true)); break;
        case R.bell: bell(); break;
        case R.printout: printoutReady(utf8.decode(body.subarray(0, 32)), utf8.decode(body.subarray(32)), true); break;
        case R.ended: ended(utf8.decode(body)); break;
        case R.waiting:
          page.waits++;
          $("monitor").dataset.waiting = "yes";
          break;
        default: break;  // a record of a later version: skipped
      }
      dirty = true;
    }
    if (dirty) requestAnimationFrame(show);
  }

  function show() {
    if (!dirty || !image) return;
    dirty = false;
    context.putImageData(image, 0, 0);
    page.frames++;
  }

  function hello(body) {
    if (body[0] !== VERSION) return location.reload();
    font = body.subarray(1, 1 + 2048).slice();
    rgb = [];
    rgbCss = [];
    for (let c = 0; c < 16; ++c) {
      const r = body[2049 + 3 * c], g = body[2050 + 3 * c], b = body[2051 + 3 * c];
      rgb.push((0xff << 24 | b << 16 | g << 8 | r) >>> 0);
      rgbCss.push(`rgb(${r}, ${g}, ${b})`);
    }
    const table = new DataView(body.buffer, body.byteOffset + 2097, 512);
    toPcTable.clear();
    for (let code = 0; code < 256; ++code) {
      unicode[code] = String.fromCodePoint(table.getUint16(2 * code, true));
      if (code !== 0 && !toPcTable.has(unicode[code])) toPcTable.set(unicode[code], code);
    }
  }

  // Whole-number scale that fits the window; the 4:3 option stretches rows to a monitor's shape.
  function fit() {
    const aspect = $("aspect").checked;
    const baseWidth = 640, baseHeight = aspect ? 480 : 400;
    const room = Math.max(1, Math.floor(Math.min((window.innerWidth - 64) / baseWidth,
                                                 (window.innerHeight - 160) / baseHeight)));
    canvas.style.width = `${baseWidth * room}px`;
    canvas.style.height = `${baseHeight * room}px`;
  }
  window.addEventListener("resize", fit);
  $("aspect").addEventListener("change", () => { fit(); $("monitor").focus(); });

  // --- Sound ------------------------------------------------------------------------------
  let audio = null, soundFrom = 0;
  function startSound() {
    if (!audio && window.AudioContext) audio = new AudioContext();
    if (audio && audio.state === "suspended") audio.resume();
  }
  function tone(hz, ms) {
    const heard = { hz, ms, played: false };
    page.tones.push(heard);
    if (page.tones.length > 1000) page.tones.shift();
    if (!audio || audio.state !== "running" || hz <= 0 || ms <= 0) return;
    heard.played = true;
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = "square";
    oscillator.frequency.value = hz;
    gain.gain.value = 0.08;
    oscillator.connect(gain).connect(audio.destination);
    const start = Math.max(audio.currentTime, soundFrom);
    oscillator.start(start);
    oscillator.stop(start + ms / 1000);
    soundFrom = start + ms / 1000;
  }
  function bell() {
    $("monitor").classList.add("bell");
    setTimeout(() => $("monitor").classList.remove("bell"), 120);
  }

  // --- Printouts, notices, the end ------------------------------------------------------
  function printoutReady(id, title, announce) {
    if (page.printouts.some((p) => p.id === id)) return;
    page.printouts.push({ id, title });
    const item = document.createElement("li");
    const link = document.createElement("a");
    link.href = `/printouts/${id}.pdf`;
    link.target = "_blank";
    link.rel = "noopener";
    link.textContent = `${title} (PDF)`;
    item.appendChild(link);
    $("printouts").appendChild(item);
    if (announce) $("notice").textContent = `Your printout is ready: ${title}, in the list of printouts below.`;
  }
  async function listPrintouts() {
    const answer = await fetch("/api/printouts", { credentials: "same-origin" });
    if (!answer.ok) return;
    for (const p of await answer.json())
      if (p.course === undefined || p.course === page.course) printoutReady(p.id, p.title, false);
  }
  function clearPrintouts() {
    page.printouts = [];
    $("printouts").replaceChildren();
    $("notice").textContent = "";
  }
  function ended(message) {
    page.ended = message;
    $("ended-message").textContent = message;
    $("ended").hidden = false;
  }

  // --- Keys -------------------------------------------------------------------------------
  let socket = null;
  function onKey(e) {
    if ($("course").hidden || page.ended !== null) return;
    const target = e.target;
    if (target instanceof HTMLInputElement || target instanceof HTMLButtonElement ||
        target instanceof HTMLAnchorElement) return;
    startSound();
    const key = PcKeys.fromEvent(e, (ch) => toPcTable.get(ch));
    if (key === null) return;
    e.preventDefault();  // F1, F5, Tab, Backspace and the arrows belong to the course here
    if (socket && socket.readyState === WebSocket.OPEN) {
      socket.send(new Uint8Array([0x82, key.length, ...key]));
      page.keysSent++;
      $("monitor").dataset.waiting = "no";
    }
  }
  document.addEventListener("keydown", onKey);

  // --- The connection ---------------------------------------------------------------------
  let retries = 0, retryTimer = null;
  function status(text) { $("status").textContent = text; }

  function connect() {
    clearTimeout(retryTimer);
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    const course = page.course === null ? "" : `?course=${encodeURIComponent(page.course)}`;
    const ws = new WebSocket(`${scheme}//${location.host}/ws${course}`);
    ws.binaryType = "arraybuffer";
    socket = ws;
    ws.onopen = () => {
      retries = 0;
      status("");
      ws.send(new Uint8Array([0x81, 1, VERSION]));
    };
    ws.onmessage = (event) => { if (event.data instanceof ArrayBuffer) handleMessage(event.data); };
    ws.onclose = (event) => {
      if (socket !== ws) return;
      socket = null;
      if (page.ended !== null) return status("");
      if (event.code === 4001) return status("The course was opened in another window.");
      if (event.code === 4002) return location.reload();
      if (event.code === 4003 || event.code === 4004) return showCourses(event.reason);
      status("connection lost, reconnecting");
      const wait = Math.min(15000, 500 * 2 ** retries++);
      retryTimer = setTimeout(reconnect, wait);
    };
  }

  async function reconnect() {
    try {
      const me = await fetch("/api/me", { credentials: "same-origin" });
      if (me.status === 401) return showSignIn("Please sign in again.");
    } catch (e) {
      // The server cannot be reached yet: try again later.
    }
    connect();
  }

  // --- Courses ------------------------------------------------------------------------------
  // A learner with one course goes straight into it; one with several chooses, and the page
  // remembers the choice for a reload of the same tab.
  let myCourses = [];
  async function showCourse(name) {
    $("who").textContent = name;
    $("sign-in").hidden = true;
    const answer = await fetch("/api/courses", { credentials: "same-origin" }).catch(() => null);
    if (!answer || answer.status === 401) return showSignIn(answer ? "Please sign in again." : "The server cannot be reached.");
    const list = answer.ok ? await answer.json() : { courses: [], running: null };
    myCourses = list.courses;
    $("other-courses").hidden = myCourses.length < 2;
    const remembered = sessionStorage.getItem("course");
    const again = myCourses.find((c) => c.id === remembered);
    if (myCourses.length === 1) return openCourse(myCourses[0]);
    if (again) return openCourse(again);
    showCourses(myCourses.length === 0 ? "None of the courses here is assigned to you: ask your trainer." : "");
  }

  function howFar(course) {
    if (course.finished) return "finished";
    if (!course.started) return "not started";
    return `at step ${Math.min(course.done + 1, course.steps)} of ${course.steps}`;
  }

  async function showCourses(message) {
    if (socket) { const s = socket; socket = null; s.close(); }
    sessionStorage.removeItem("course");
    $("course").hidden = true;
    $("sign-in").hidden = true;
    $("courses").hidden = false;
    $("courses-message").textContent = message || "";
    const answer = await fetch("/api/courses", { credentials: "same-origin" }).catch(() => null);
    if (answer && answer.ok) {
      const list = await answer.json();
      myCourses = list.courses;
      $("other-courses").hidden = myCourses.length < 2;
      const items = myCourses.map((course) => {
        const item = document.createElement("li");
        const button = document.createElement("button");
        button.type = "button";
        button.dataset.course = course.id;
        button.textContent = course.title;
        const detail = document.createElement("span");
        detail.className = "how-far";
        const printouts = course.printouts ? `, ${course.printouts} printout${course.printouts > 1 ? "s" : ""}` : "";
        detail.textContent = howFar(course) + printouts + (list.running === course.id ? " (running now)" : "");
        button.appendChild(detail);
        button.addEventListener("click", () => openCourse(course));
        item.appendChild(button);
        return item;
      });
      $("course-list").replaceChildren(...items);
      if (myCourses.length === 0 && !message)
        $("courses-message").textContent = "None of the courses here is assigned to you: ask your trainer.";
    }
    const first = $("course-list").querySelector("button");
    if (first) first.focus();
  }

  function openCourse(course) {
    if (page.course !== course.id) clearPrintouts();
    page.course = course.id;
    sessionStorage.setItem("course", course.id);
    $("course-title").textContent = course.title;
    $("courses").hidden = true;
    $("sign-in").hidden = true;
    $("course").hidden = false;
    $("ended").hidden = true;
    page.ended = null;
    fit();
    $("monitor").focus();
    listPrintouts();
    connect();
  }

  function showSignIn(message) {
    if (socket) { const s = socket; socket = null; s.close(); }
    $("course").hidden = true;
    $("courses").hidden = true;
    page.course = null;
    sessionStorage.removeItem("course");
    $("sign-in").hidden = false;
    $("sign-in-message").textContent = message || "";
    $("name").focus();
  }

  $("sign-in-form").addEventListener("submit", async (e) => {
    e.preventDefault();
    $("sign-in-message").textContent = "";
    const form = new URLSearchParams({ name: $("name").value, password: $("password").value });
    const answer = await fetch("/api/sign-in", { method: "POST", body: form, credentials: "same-origin" });
    const result = await answer.json().catch(() => ({}));
    $("password").value = "";
    if (answer.ok) return showCourse(result.name);
    $("sign-in-message").textContent = result.error || "The sign-in did not work.";
  });
  $("sign-out").addEventListener("click", async () => {
    await fetch("/api/sign-out", { method: "POST", credentials: "same-origin" });
    showSignIn("You are signed out.");
  });
  $("courses-sign-out").addEventListener("click", () => $("sign-out").click());
  $("other-courses").addEventListener("click", () => showCourses(""));
  $("again").addEventListener("click", () => {
    $("ended").hidden = true;
    page.ended = null;
    $("monitor").focus();
    connect();
  });
  $("monitor").addEventListener("click", () => $("monitor").focus());

  fetch("/api/me", { credentials: "same-origin" })
    .then(async (me) => (me.ok ? showCourse((await me.json()).name) : showSignIn()))
    .catch(() => showSignIn("The server cannot be reached."));
})();
