// The course page: signs the learner in, shows their running course on a canvas exactly as
// the PC drew it (screen.js), sends their keys, plays the speaker's tones, lists their
// printouts, says when a trainer watches and keeps a text copy of the screen. The wire protocol
// is described in docs/web-protocol.md.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);

  const screen = CourseScreen.create({
    canvas: $("screen"), monitor: $("monitor"), textCopy: $("screen-text"), aspect: $("aspect"),
    hooks: {
      printout: (id, title) => printoutReady(id, title, true),
      ended: (message) => ended(message),
      waiting: () => {
        page.waits++;
        $("monitor").dataset.waiting = "yes";
      },
      watched: (names) => watched(names),
    },
  });

  // What the tests and the learner's assistive tools can read: tones heard, frames drawn.
  const page = (window.coursePage = {
    get tones() { return screen.tones; },
    get frames() { return screen.frames; },
    printouts: [], ended: null, waits: 0, keysSent: 0, watchers: [], course: null,
  });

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
  // Who watches the learner's course: shown beside the screen and said to screen readers.
  function watched(names) {
    page.watchers = names;
    const notice = $("watched");
    const label = "The course screen. Type here; the screen's text follows below.";
    if (names.length === 0) {
      notice.hidden = true;
      notice.textContent = "";
      $("monitor").setAttribute("aria-label", label);
      return;
    }
    notice.textContent = names.length === 1
      ? `The trainer ${names[0]} is watching your screen.`
      : `The trainers ${names.slice(0, -1).join(", ")} and ${names.at(-1)} are watching your screen.`;
    notice.hidden = false;
    $("monitor").setAttribute("aria-label", `${label} ${notice.textContent}`);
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
    screen.startSound();
    const key = PcKeys.fromEvent(e, screen.toPc);
    if (key === null) return;
    e.preventDefault();  // F1, F5, Tab, Backspace and the arrows belong to the course here
    if (socket && socket.readyState === WebSocket.OPEN) {
      socket.send(new Uint8Array([0x82, key.length, ...key]));
      page.keysSent++;
      $("monitor").dataset.waiting = "no";
    }
  }
  document.addEventListener("keydown", onKey);

  // --- The sign-in's token and page ------------------------------------------------------
  let requestToken = "";  // sent with every POST (docs/web-protocol.md)
  // Keeps what the sign-in answered; false when the account's pages are elsewhere (a trainer's).
  function signedIn(result) {
    requestToken = result.request_token || "";
    if (result.page && result.page !== "/") {
      location.assign(result.page);
      return false;
    }
    return true;
  }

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
      ws.send(screen.hello());
    };
    ws.onmessage = (event) => { if (event.data instanceof ArrayBuffer) screen.handleMessage(event.data); };
    ws.onclose = (event) => {
      if (socket !== ws) return;
      socket = null;
      watched([]);
      if (page.ended !== null) return status("");
      if (event.code === 4001) return status("The course was opened in another window.");
      if (event.code === 4002) return location.reload();
      if (event.code === 4003 || event.code === 4004) return showCourses(event.reason);
      if (event.code === 4005) return showSignIn("Please sign in again.");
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
    screen.fit();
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
    if (answer.ok) return signedIn(result) && showCourse(result.name);
    $("sign-in-message").textContent = result.error || "The sign-in did not work.";
  });
  $("sign-out").addEventListener("click", async () => {
    await fetch("/api/sign-out", {
      method: "POST", credentials: "same-origin", headers: { "X-Request-Token": requestToken },
    });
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
    .then(async (me) => {
      if (!me.ok) return showSignIn();
      const result = await me.json();
      if (signedIn(result)) showCourse(result.name);
    })
    .catch(() => showSignIn("The server cannot be reached."));
})();
