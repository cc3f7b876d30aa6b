// The course screen as the server sends it (docs/web-protocol.md): reads the records of each
// message, draws the screen on a canvas exactly as the PC drew it, keeps a text copy of it and
// plays the speaker's tones. Shared by the learner's page and the trainer's watch page; what
// each page does with the other records (printouts, the end, watchers) it gives as `hooks`.
"use strict";

window.CourseScreen = (() => {
  const VERSION = 1;
  const R = {
    hello: 1, mode: 2, colours: 3, textCells: 4, cursor: 5, graphicsArea: 6, textRow: 7,
    tone: 8, bell: 9, printout: 10, ended: 11, waiting: 12, watched: 13,
  };
  const utf8 = new TextDecoder("utf-8");

  // canvas: the <canvas>; monitor: the element around it (border colour, bell flash);
  // textCopy: the element holding the screen's text; aspect: the 4:3 checkbox, if any.
  // hooks: { printout(id, title), ended(message), waiting(), watched(names), reload() }.
  function create({ canvas, monitor, textCopy, aspect, hooks }) {
    const context = canvas.getContext("2d", { alpha: false });
    const screen = { tones: [], frames: 0, playTones: true };

    let font = null;                 // 256 x 8 bytes
    let rgb = [];                    // 16 PC colours as 0xAABBGGRR (ImageData order)
    let rgbCss = [];                 // the same as CSS colours
    const unicode = new Array(256);  // code page 437 to Unicode
    const toPcTable = new Map();
    let mode = 0;                    // 0 80-column text, 1 40-column text, 2 graphics
    let columns = 80;
    let image = null, pixels32 = null;
    const cells = new Uint8Array(25 * 80 * 2);    // character, attribute
    let cursor = { shown: false, row: 1, column: 1, first: 6, last: 7 };
    const graphics = new Uint8Array(320 * 200);   // pixel values 0-3
    let graphicsColours = [0, 3, 5, 7];
    const rowSpans = [];
    let dirty = false;

    for (let row = 0; row < 25; ++row) {
      const span = document.createElement("span");
      textCopy.appendChild(span);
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
      monitor.style.backgroundColor = rgbCss[border] || "#000";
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
          case R.printout:
            hooks.printout?.(utf8.decode(body.subarray(0, 32)), utf8.decode(body.subarray(32)));
            break;
          case R.ended: hooks.ended?.(utf8.decode(body)); break;
          case R.waiting: hooks.waiting?.(); break;
          case R.watched:
            hooks.watched?.(utf8.decode(body).split("\n").filter((name) => name !== ""));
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
      screen.frames++;
    }

    function hello(body) {
      if (body[0] !== VERSION) return hooks.reload ? hooks.reload() : location.reload();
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

    // Whole-number scale that fits the window; the 4:3 option stretches rows to a monitor's
    // shape.
    function fit() {
      const stretched = aspect ? aspect.checked : false;
      const baseWidth = 640, baseHeight = stretched ? 480 : 400;
      const room = Math.max(1, Math.floor(Math.min((window.innerWidth - 64) / baseWidth,
                                                   (window.innerHeight - 160) / baseHeight)));
      canvas.style.width = `${baseWidth * room}px`;
      canvas.style.height = `${baseHeight * room}px`;
    }
    window.addEventListener("resize", fit);
    if (aspect) aspect.addEventListener("change", () => { fit(); monitor.focus(); });

    // --- Sound ----------------------------------------------------------------------------
    let audio = null, soundFrom = 0;
    function startSound() {
      if (!audio && window.AudioContext) audio = new AudioContext();
      if (audio && audio.state === "suspended") audio.resume();
    }
    function tone(hz, ms) {
      const heard = { hz, ms, played: false };
      screen.tones.push(heard);
      if (screen.tones.length > 1000) screen.tones.shift();
      hooks.tone?.(hz, ms);
      if (!screen.playTones || !audio || audio.state !== "running" || hz <= 0 || ms <= 0) return;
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
      monitor.classList.add("bell");
      setTimeout(() => monitor.classList.remove("bell"), 120);
    }

    return Object.assign(screen, {
      handleMessage, fit, startSound,
      toPc: (ch) => toPcTable.get(ch),
      hello: () => new Uint8Array([0x81, 1, VERSION]),
    });
  }

  return { create };
})();
