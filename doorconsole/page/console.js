// The sysop's consoles in a browser: the node list as doorconsole serve
// sends it, pages as notifications and a chime, and one node's screen in
// xterm.js with the sysop's keys going back to the door.
"use strict";
(function () {
  const base = (location.protocol === "https:" ? "wss://" : "ws://") + location.host;
  const $ = (id) => document.getElementById(id);
  const state = { nodes: [], offset: 0, socket: null, pid: 0, mode: "", term: null };

  // xterm.js's CommonJS modules (Debian's node-xterm), from the table the
  // server made of them: a require() that resolves their relative names.
  const loaded = {};
  function resolve(from, name) {
    const parts = from.split("/").slice(0, -1);
    for (const part of name.split("/")) {
      if (part === "..") parts.pop();
      else if (part !== ".") parts.push(part);
    }
    return parts.join("/");
  }
  function load(name) {
    if (loaded[name]) return loaded[name].exports;
    const module = { exports: {} };
    loaded[name] = module;
    XTERM_MODULES[name](module.exports, (dep) => load(resolve(name, dep)), module);
    return module.exports;
  }
  const Terminal = window.XTERM_MODULES ? load("public/Terminal").Terminal : null;

  // The door's keys a phone or a browser may not have.
  const KEYS = [
    ["F1", "\x1bOP"], ["F6", "\x1b[17~"], ["F7", "\x1b[18~"], ["F9", "\x1b[20~"],
    ["F10 chat", "\x1b[21~"], ["Alt+D shell", "\x1bd"], ["Home", "\x1b[H"], ["Esc", "\x1b"],
    ["Enter", "\r"],
  ];

  // The PC's sixteen colours, as the door's screen had them.
  const IBM_COLOURS = {
    background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
    black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
    blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
    brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55",
    brightYellow: "#ffff55", brightBlue: "#5555ff", brightMagenta: "#ff55ff",
    brightCyan: "#55ffff", brightWhite: "#ffffff",
  };

  function setStatus(text) { $("status").textContent = text; }

  function timeOn(started) {
    const s = Math.max(0, Math.floor(Date.now() / 1000 + state.offset - started));
    const two = (n) => String(n).padStart(2, "0");
    return Math.floor(s / 3600) + ":" + two(Math.floor(s / 60) % 60) + ":" + two(s % 60);
  }

  function button(text, action) {
    const b = document.createElement("button");
    b.textContent = text;
    b.addEventListener("click", action);
    return b;
  }

  function drawList() {
    const body = $("nodes").tBodies[0];
    body.replaceChildren();
    for (const n of state.nodes) {
      const row = body.insertRow();
      row.dataset.pid = n.pid;
      if (n.page) row.className = "paging";
      const attached = (n.attached || "-") + (n.viewers ? " (+" + n.viewers + " watching)" : "");
      const cells = [n.node, n.program, n.caller, timeOn(n.started), attached,
                     n.page ? (n.reason || "yes") : "-"];
      cells.forEach((text, i) => {
        const cell = row.insertCell();
        cell.textContent = text;
        cell.className = ["node", "program", "caller", "time", "attached", "reason"][i];
      });
      const actions = row.insertCell();
      actions.append(button("Attach", () => attach(n, "a")), button("Watch", () => attach(n, "v")),
                     button("Take over", () => attach(n, "t")));
    }
    $("none").hidden = state.nodes.length > 0;
  }

  function tickTimes() {
    const rows = $("nodes").tBodies[0].rows;
    for (let i = 0; i < rows.length && i < state.nodes.length; ++i) {
      rows[i].cells[3].textContent = timeOn(state.nodes[i].started);
    }
  }

  // Browsers let a page sound only after a click in it: the first click
  // readies the chime for the pages that come later.
  let audio = null;
  document.addEventListener("click", () => {
    try {
      audio = audio || new AudioContext();
      audio.resume();
    } catch (e) { /* no sound here */ }
  }, { once: true });
  function chime() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.frequency.value = 774;
      gain.gain.value = 0.2;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.8);
    } catch (e) { /* no sound here */ }
  }

  function alertPage(page) {
    const text = "Node " + page.node + ": page from " + page.caller + ": " + page.reason;
    $("page-banner").textContent = text;
    $("page-banner").hidden = false;
    chime();
    if ("Notification" in window && Notification.permission === "granted") {
      new Notification("Page from " + page.caller, { body: text, tag: "page-" + page.node });
    }
  }

  function askPermission() {
    if (!("Notification" in window) || Notification.permission !== "default") {
      $("allow").hidden = true;
      return;
    }
    $("allow").hidden = false;
    if (!localStorage.getItem("doorconsole-asked")) {
      localStorage.setItem("doorconsole-asked", "1");
      Notification.requestPermission().then(askPermission);
    }
  }
  $("allow").addEventListener("click", () => Notification.requestPermission().then(askPermission));

  function connectList() {
    const ws = new WebSocket(base + "/ws/list");
    ws.onopen = () => setStatus("");
    ws.onmessage = (e) => {
      const message = JSON.parse(e.data);
      if (message.nodes) {
        state.offset = message.now - Date.now() / 1000;
        state.nodes = message.nodes;
        drawList();
      }
      if (message.page) alertPage(message.page);
    };
    ws.onclose = () => {
      setStatus("the server is not reached; trying again");
      setTimeout(connectList, 2000);
    };
  }

  function screen() {
    if (state.term) return state.term;
    // 80 columns within the window's width (a phone's too), 15 px at most.
    const fontSize = Math.max(7, Math.min(15, Math.floor(window.innerWidth / 80 / 0.62)));
    const term = new Terminal({ cols: 80, rows: 25, scrollback: 0, fontSize: fontSize,
                                fontFamily: "DejaVu Sans Mono, Liberation Mono, monospace",
                                theme: IBM_COLOURS });
    term.open($("screen"));
    const encoder = new TextEncoder();
    term.on("data", (data) => send(encoder.encode(data)));
    state.term = term;
    window.doorScreen = term;  // for the developer tools (and the browser test)
    return term;
  }

  function send(bytes) {
    const ws = state.socket;
    if (ws && ws.readyState === WebSocket.OPEN && state.mode !== "v") ws.send(bytes);
  }

  function note(text) { $("console-note").textContent = text; }

  function attach(node, mode) {
    if (!Terminal) {
      note("xterm.js is not installed on the server (Debian's libjs-xterm and node-xterm).");
      $("console").hidden = false;
      return;
    }
    detach();
    $("console").hidden = false;
    const term = screen();
    term.reset();
    const how = { a: "attached", v: "watching", t: "taken over" }[mode];
    $("console-title").textContent = "Node " + node.node + " (" + node.program + "), " + how;
    note("");
    const ws = new WebSocket(base + "/ws/node?pid=" + node.pid + "&mode=" + mode);
    ws.binaryType = "arraybuffer";
    const decoder = new TextDecoder("utf-8");
    ws.onmessage = (e) => {
      if (typeof e.data !== "string") {
        term.write(decoder.decode(new Uint8Array(e.data), { stream: true }));
        return;
      }
      const message = JSON.parse(e.data);
      if (message.notice) note(message.notice);
      if (message.end) note(message.end);
    };
    ws.onclose = () => {
      if (state.socket === ws) {
        state.socket = null;
        $("console-title").textContent += ", detached";
      }
    };
    state.socket = ws;
    state.mode = mode;
    state.pid = node.pid;
    term.focus();
  }

  function detach() {
    const ws = state.socket;
    state.socket = null;
    if (ws) ws.close();
  }
  $("detach").addEventListener("click", () => {
    detach();
    $("console-title").textContent += ", detached";
  });

  for (const [label, bytes] of KEYS) {
    $("keys").append(button(label, () => {
      send(new TextEncoder().encode(bytes));
      if (state.term) state.term.focus();
    }));
  }

  askPermission();
  connectList();
  setInterval(tickTimes, 1000);
})();
