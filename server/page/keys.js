// Keys of the browser as the PC's key values: one character (a code page 437 byte), or 0 and
// the PC's scan code for keys without a character.
"use strict";

const PcKeys = (() => {
  const extended = {
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
    Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79,
    ArrowDown: 80, PageDown: 81, Insert: 82, Delete: 83,
    Numpad7: 71, Numpad8: 72, Numpad9: 73, Numpad4: 75, Numpad6: 77, Numpad1: 79,
    Numpad2: 80, Numpad3: 81, Numpad0: 82, NumpadDecimal: 83,
  };
  const control = { Backspace: 8, Tab: 9, Enter: 13, NumpadEnter: 13, Escape: 27, Space: 32 };
  // The US layout's characters of the other keys: without and with Shift.
  const printable = {
    Digit1: "1!", Digit2: "2@", Digit3: "3#", Digit4: "4$", Digit5: "5%", Digit6: "6^",
    Digit7: "7&", Digit8: "8*", Digit9: "9(", Digit0: "0)", Minus: "-_", Equal: "=+",
    BracketLeft: "[{", BracketRight: "]}", Backslash: "\\|", Semicolon: ";:", Quote: "'\"",
    Backquote: "`~", Comma: ",<", Period: ".>", Slash: "/?", NumpadAdd: "++",
    NumpadSubtract: "--", NumpadMultiply: "**", NumpadDivide: "//",
  };

  // The character a key gives on the US layout, with Shift and Caps Lock as given.
  function usCharacter(code, shift, capsLock) {
    const letter = /^Key([A-Z])$/.exec(code);
    if (letter) return shift !== capsLock ? letter[1] : letter[1].toLowerCase();
    if (printable[code]) return printable[code][shift ? 1 : 0];
    return null;
  }

  // The PC key value of a keydown: an array of bytes, or null when the PC has no such key
  // (or the browser should keep it: with Ctrl, Alt or Meta). `toPc` maps a Unicode character
  // to its code page 437 byte (or undefined).
  function fromEvent(e, toPc) {
    if (e.ctrlKey || e.altKey || e.metaKey) return null;
    const numLock = e.getModifierState ? e.getModifierState("NumLock") : false;
    if (e.code in extended && !(numLock && e.code.startsWith("Numpad")))
      return [0, extended[e.code]];
    if (!e.code && e.key in extended) return [0, extended[e.key]];
    if (e.code in control) return [control[e.code]];
    if (!e.code && e.key === "Enter") return [13];
    // A character: the layout's own when the browser gives one, else the US layout's.
    let ch = e.key && [...e.key].length === 1 ? e.key : null;
    if (ch === null) {
      const capsLock = e.getModifierState ? e.getModifierState("CapsLock") : false;
      ch = usCharacter(e.code, e.shiftKey, capsLock);
    }
    if (ch === null) return null;
    const byte = toPc(ch);
    return byte === undefined || byte === 0 ? null : [byte];
  }

  return { fromEvent, usCharacter };
})();
