// The display page: draws the simulated desktop from the state documents the program streams to
// it, and posts the person's input back as input events. Every number in a document is a point in
// the desktop's event coordinates (top-left origin, y down); the page only shifts and scales them.
"use strict";

(() => {
  const stage = document.getElementById("stage");
  const desktop = document.getElementById("desktop");
  const connection = document.getElementById("connection");
  const NS = "http://www.w3.org/2000/svg";

  let symbols = {};
  let state = null;
  let version = 0;
  let origin = { x: 0, y: 0 };
  let scale = 1;
  let renderQueued = false;

  // ---- Elements ---------------------------------------------------------------------------

  function el(tag, className, parent) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (parent) parent.appendChild(e);
    return e;
  }

  function place(e, r, dx = 0, dy = 0) {
    e.style.left = `${r[0] - dx}px`;
    e.style.top = `${r[1] - dy}px`;
    e.style.width = `${r[2]}px`;
    e.style.height = `${r[3]}px`;
  }

  const layers = {};
  for (const name of ["screens", "lowWindows", "bars", "barWindows", "items", "housings",
    "highWindows", "pane", "menus", "modal", "cursor"]) {
    layers[name] = el("div", `abs layer-${name}`, desktop);
  }
  layers.bars.style.zIndex = 2400;
  // Other applications' windows at the status-item level (a top-bar host's own bar) stand over
  // the menu bar, and the status items over them, as the window server orders them.
  layers.barWindows.style.zIndex = 2450;
  layers.items.style.zIndex = 2500;
  layers.housings.style.zIndex = 2600;
  layers.highWindows.style.zIndex = 3000;
  layers.pane.style.zIndex = 3500;
  layers.menus.style.zIndex = 5000;
  layers.modal.style.zIndex = 6000;
  layers.cursor.style.zIndex = 9000;

  /// The symbol's icon as an element filling its box, or the plain stand-in.
  function symbolElement(name) {
    const e = el("div", "symbol");
    e.dataset.symbol = name;
    const svg = symbols[name];
    if (svg) {
      e.innerHTML = svg;
    } else {
      e.classList.add("missing");
    }
    return e;
  }

  // ---- Draw lists (window contents) --------------------------------------------------------

  function shapeRadius(s) {
    if (Array.isArray(s) && s[0] === "rounded") return `${s[1]}px`;
    if (Array.isArray(s) && s[0] === "uneven") return `${s[1]}px ${s[2]}px ${s[3]}px ${s[4]}px`;
    if (s === "capsule") return "9999px";
    if (s === "ellipse") return "50%";
    return "0";
  }

  function paintCss(p) {
    if (typeof p === "string") return p;
    if (p && p.gradient) {
      const angle = Math.atan2(p.to[0] - p.from[0], -(p.to[1] - p.from[1])) * 180 / Math.PI;
      return `linear-gradient(${angle}deg, ${p.gradient.join(", ")})`;
    }
    if (p && p.material) return p.tint;
    return "transparent";
  }

  /// Builds the DOM of a draw list: one positioned element per operation, clips and opacity
  /// groups as containers around what they hold.
  function drawList(list, onTag) {
    const root = el("div", "abs");
    root.style.width = `${list.size[0]}px`;
    root.style.height = `${list.size[1]}px`;
    const stack = [{ node: root, x: 0, y: 0 }];
    for (const op of list.ops) {
      const top = stack[stack.length - 1];
      if (op.k === "unclip" || op.k === "unopacity") {
        if (stack.length > 1) stack.pop();
        continue;
      }
      if (op.k === "opacity") {
        const group = el("div", "op", top.node);
        group.style.left = "0px";
        group.style.top = "0px";
        group.style.opacity = op.o;
        stack.push({ node: group, x: top.x, y: top.y });
        continue;
      }
      const e = el("div", `op ${op.k}`, top.node);
      place(e, op.r, top.x, top.y);
      if (op.tag) e.dataset.tag = op.tag;
      switch (op.k) {
        case "fill":
          e.style.background = paintCss(op.p);
          e.style.borderRadius = shapeRadius(op.s);
          if (op.p && op.p.material) e.style.backdropFilter = "blur(20px)";
          break;
        case "stroke":
          e.style.border = `${op.w}px solid ${paintCss(op.p)}`;
          e.style.borderRadius = shapeRadius(op.s);
          break;
        case "shadow":
          e.style.borderRadius = shapeRadius(op.s);
          e.style.boxShadow = `${op.d[0]}px ${op.d[1]}px ${op.b}px ${paintCss(op.p)}`;
          break;
        case "text":
          e.textContent = op.t;
          e.style.color = paintCss(op.p);
          e.style.font = `${op.f.italic ? "italic " : ""}${op.f.weight} ${op.f.size}px/${op.r[3]}px ` +
            (op.f.mono ? "var(--mono-font)" : "var(--text-font)");
          e.style.textAlign = op.a === "trailing" ? "right" : op.a === "center" ? "center" : "left";
          break;
        case "symbol": {
          const s = symbolElement(op.t);
          s.style.position = "absolute";
          s.style.inset = "0";
          s.style.color = paintCss(op.p);
          e.appendChild(s);
          break;
        }
        case "image": {
          const img = el("img", "", e);
          img.src = op.src;
          img.alt = "";
          img.style.width = "100%";
          img.style.height = "100%";
          break;
        }
        case "help":
          e.dataset.help = op.t;
          break;
        case "clip":
          e.classList.add("clip");
          e.style.borderRadius = shapeRadius(op.s);
          stack.push({ node: e, x: op.r[0], y: op.r[1] });
          break;
      }
      if (op.tag && onTag) onTag(op.tag, e);
    }
    return root;
  }

  // ---- Rendering -----------------------------------------------------------------------------

  function scheduleRender() {
    if (renderQueued) return;
    renderQueued = true;
    requestAnimationFrame(() => {
      renderQueued = false;
      render();
    });
  }

  function layout() {
    let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    for (const s of state.screens) {
      minX = Math.min(minX, s.frame[0]);
      minY = Math.min(minY, s.frame[1]);
      maxX = Math.max(maxX, s.frame[0] + s.frame[2]);
      maxY = Math.max(maxY, s.frame[1] + s.frame[3]);
    }
    if (!isFinite(minX)) {
      minX = minY = 0;
      maxX = maxY = 100;
    }
    origin = { x: minX, y: minY };
    const width = maxX - minX, height = maxY - minY;
    const room = stage.getBoundingClientRect();
    scale = Math.min(1, room.width / width, room.height / height);
    desktop.style.width = `${width}px`;
    desktop.style.height = `${height}px`;
    desktop.style.transform = `scale(${scale})`;
  }

  /// Keeps one element per key in a layer: made when new, reused while present, removed after.
  function keyed(layer, entries, key, make, update) {
    const known = layer.keyedElements || (layer.keyedElements = new Map());
    const seen = new Set();
    for (const entry of entries) {
      const k = String(key(entry));
      seen.add(k);
      let e = known.get(k);
      if (!e) {
        e = make(entry);
        known.set(k, e);
        layer.appendChild(e);
      }
      update(e, entry);
    }
    for (const [k, e] of known) {
      if (!seen.has(k)) {
        e.remove();
        known.delete(k);
      }
    }
  }

  function renderScreens() {
    keyed(layers.screens, state.screens, s => s.uid, () => el("div", "screen"), (e, s) => {
      place(e, s.frame, origin.x, origin.y);
      e.dataset.display = s.displayID;
    });
    const barred = state.screens.filter(s => s.menuBar);
    keyed(layers.bars, barred, s => s.uid, () => el("div", "menubar"), (e, s) => {
      place(e, s.menuBar, origin.x, origin.y);
      e.dataset.display = s.displayID;
      const titles = JSON.stringify(s.menus);
      if (e.dataset.titles === titles) return;
      e.dataset.titles = titles;
      e.textContent = "";
      s.menus.forEach((m, i) => {
        const t = el("div", i === 1 ? "title front" : "title", e);
        t.style.left = `${m.frame[0] - s.menuBar[0]}px`;
        t.style.width = `${m.frame[2]}px`;
        if (i === 0) {
          const dot = symbolElement("circle.fill");
          dot.style.width = dot.style.height = "13px";
          t.appendChild(dot);
        } else {
          t.textContent = m.title;
        }
      });
    });
    const housings = state.screens.filter(s => s.housing);
    keyed(layers.housings, housings, s => `housing-${s.uid}`, () => el("div", "housing"), (e, s) => {
      place(e, s.housing, origin.x, origin.y);
    });
  }

  function faceElement(face) {
    const holder = el("div", "face");
    holder.style.display = "flex";
    holder.style.alignItems = "center";
    holder.style.gap = "4px";
    if (face.kind === "symbol") {
      const s = symbolElement(face.symbol);
      s.classList.add("glyph");
      s.style.position = "relative";
      if (face.size) {
        s.style.width = `${face.size[0]}px`;
        s.style.height = `${face.size[1]}px`;
      }
      holder.appendChild(s);
    } else if (face.kind === "image") {
      const img = el("img", "", holder);
      img.src = face.src;
      img.alt = "";
      if (face.size) {
        img.style.width = `${face.size[0]}px`;
        img.style.height = `${face.size[1]}px`;
      }
      // A template image is drawn in the bar's colour.
      if (face.template) img.style.filter = "brightness(0)";
    } else if (face.kind === "standIn") {
      const s = el("div", "standin", holder);
      s.textContent = face.text;
    }
    if (face.kind === "text" || (face.text && face.kind !== "standIn")) {
      el("span", "", holder).textContent = face.text;
    }
    holder.style.opacity = face.alpha;
    return holder;
  }

  function renderItems() {
    const drawn = state.items.filter(i => i.drawn);
    const open = new Set(state.itemMenus.map(m => m.item));
    keyed(layers.items, drawn, i => i.id, () => el("div", "item"), (e, i) => {
      place(e, i.frame, origin.x, origin.y);
      e.dataset.itemId = i.id;
      e.dataset.title = i.title;
      e.dataset.description = i.description;
      e.dataset.owner = i.ownerName;
      e.dataset.ours = i.ours;
      e.dataset.identifier = i.identifier || "";
      e.dataset.autosave = i.autosaveName || "";
      e.dataset.zone = i.zone;
      e.dataset.settling = i.settling;
      e.title = i.title || i.description || i.ownerName;
      e.classList.toggle("open", open.has(i.id));
      const face = JSON.stringify(i.face);
      if (e.dataset.face !== face) {
        e.dataset.face = face;
        e.textContent = "";
        e.appendChild(faceElement(i.face));
      }
    });
  }

  function plainWindow(w) {
    const e = el("div", w.titled ? "window plain" : "window untitled");
    if (w.titled) {
      const bar = el("div", "bar", e);
      bar.textContent = w.title;
      const lights = el("div", "lights", e);
      for (let i = 0; i < 3; i++) el("span", "", lights);
    }
    return e;
  }

  function renderWindows() {
    const low = [], bar = [], high = [];
    state.windows.forEach((w, index) => {
      w.order = index;
      // Our click-through windows over the menu bar (the appearance overlay) stand under the
      // status items, as at the status-bar level they never cover one.
      (w.layer < 24 ? low : w.ours && !(w.ignoresMouse && w.layer <= 25) ? high : bar).push(w);
    });
    const update = (e, w) => {
      place(e, w.frame, origin.x, origin.y);
      e.style.zIndex = w.order;
      e.style.opacity = w.alpha;
      e.dataset.window = w.number;
      e.dataset.title = w.title;
      e.dataset.owner = w.ownerName;
      if (!w.content) return;
      const content = JSON.stringify(w.content);
      if (e.dataset.content === content) return;
      e.dataset.content = content;
      e.textContent = "";
      e.appendChild(drawList(w.content, (tag, node) => {
        if (tag === "window.close") {
          node.classList.add("close-target");
          node.addEventListener("pointerdown", ev => {
            ev.stopPropagation();
            ev.preventDefault();
            enqueue({ type: "window", number: w.number, action: "close" });
          });
        }
      }));
    };
    const make = w => (w.content ? el("div", "window ours")
      : !w.ours && w.layer >= 24 ? el("div", "window bar-window") : plainWindow(w));
    const key = w => `${w.number}-${w.content ? "ours" : "plain"}-${w.titled}-${w.layer}`;
    keyed(layers.lowWindows, low, key, make, update);
    keyed(layers.barWindows, bar, key, make, update);
    keyed(layers.highWindows, high, key, make, update);
  }

  /// Builds a menu and its submenus. Rows carry their path; a menu's whole surface takes the
  /// pointer (rows that cannot be chosen, separators and the padding do nothing), as on a Mac.
  function menuElement(entries, onChoose, path = []) {
    const m = el("div", "menu");
    entries.forEach((entry, index) => {
      if (entry.separator) {
        el("div", "separator", m);
        return;
      }
      const row = el("div", `entry ${entry.enabled ? "enabled" : "disabled"}`, m);
      row.dataset.title = entry.title;
      row.entry = entry;
      row.entryPath = [...path, index];
      if (entry.checked) el("span", "check", row).textContent = "✓";
      el("span", "label", row).textContent = entry.title;
      if (entry.key) el("span", "key", row).textContent = entry.key;
      if (entry.submenu) {
        el("span", "key", row).textContent = "›";
        row.submenu = row.appendChild(menuElement(entry.submenu, onChoose, [...path, index]));
      }
    });
    if (onChoose && path.length === 0) {
      m.addEventListener("pointerdown", ev => {
        ev.stopPropagation();
        ev.preventDefault();
        const row = ev.target.closest(".entry");
        if (row && row.entry.enabled && !row.entry.submenu) onChoose(row.entryPath);
      });
      m.addEventListener("pointerup", ev => ev.stopPropagation());
      m.addEventListener("contextmenu", ev => ev.preventDefault());
    }
    return m;
  }

  // ---- Menu tracking -----------------------------------------------------------------------
  // The open menu the page answers (ours): a highlighted row per open level, hover and keys as a
  // Mac's menu tracking does. A submenu stays open while the pointer travels toward it, even
  // across the rows between (the triangle from where the pointer was to the submenu's near
  // edge), for a moment.

  const aimDelay = 350;
  const tracking = {
    root: null,        // the open menu's element
    onChoose: null,
    onDismiss: null,
    typed: "",
    typedAt: 0,
    aimTimer: 0,
    lastPointer: null,
  };

  function rowsOf(menu) {
    return [...menu.children].filter(c => c.classList.contains("entry"));
  }

  /// The open levels, outermost first.
  function openMenus() {
    const out = [];
    let m = tracking.root;
    while (m) {
      out.push(m);
      const open = rowsOf(m).find(r => r.classList.contains("open"));
      m = open && open.submenu;
    }
    return out;
  }

  function highlighted(menu) {
    return rowsOf(menu).find(r => r.classList.contains("highlighted")) || null;
  }

  function placeSubmenu(row) {
    const sub = row.submenu;
    sub.classList.remove("opens-left");
    // As on a Mac, a submenu without room right of its menu opens to the left.
    const screen = screenElementAt(row.getBoundingClientRect());
    if (screen && sub.getBoundingClientRect().right > screen.getBoundingClientRect().right)
      sub.classList.add("opens-left");
  }

  /// Highlights a row of its menu (none: clears it), closing what was open below that menu and
  /// opening the row's submenu.
  function highlight(menu, row) {
    for (const r of rowsOf(menu)) {
      if (r === row) continue;
      r.classList.remove("highlighted", "open");
      if (r.submenu) for (const inner of r.submenu.querySelectorAll(".entry"))
        inner.classList.remove("highlighted", "open");
    }
    if (!row) return;
    // Rows that cannot be chosen are not highlighted; a disabled submenu does not open.
    if (!row.entry.enabled) return;
    row.classList.add("highlighted");
    if (row.submenu && !row.classList.contains("open")) {
      row.classList.add("open");
      placeSubmenu(row);
    }
  }

  function menuOfRow(row) {
    return row.parentElement;
  }

  function inTriangle(p, a, b, c) {
    const side = (p1, p2, p3) => (p1.x - p3.x) * (p2.y - p3.y) - (p2.x - p3.x) * (p1.y - p3.y);
    const d1 = side(p, a, b), d2 = side(p, b, c), d3 = side(p, c, a);
    const negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
  }

  /// Whether the pointer, moving from `from` to `to` inside `menu`, heads for the submenu open
  /// from another of its rows.
  function aimsAtOpenSubmenu(menu, from, to) {
    const open = rowsOf(menu).find(r => r.classList.contains("open"));
    if (!open || !from) return false;
    const sub = open.submenu.getBoundingClientRect();
    const left = open.submenu.classList.contains("opens-left");
    const edge = left ? sub.right : sub.left;
    const a = { x: from.x, y: from.y };
    return inTriangle(to, a, { x: edge, y: sub.top - 8 }, { x: edge, y: sub.bottom + 8 });
  }

  function trackPointer(ev) {
    if (!tracking.root) return;
    const p = { x: ev.clientX, y: ev.clientY };
    const from = tracking.lastPointer;
    tracking.lastPointer = p;
    const target = document.elementFromPoint(p.x, p.y);
    const row = target && target.closest && target.closest(".entry");
    if (!row || !tracking.root.contains(row)) return;
    const menu = menuOfRow(row);
    clearTimeout(tracking.aimTimer);
    if (!row.classList.contains("open") && aimsAtOpenSubmenu(menu, from, p)) {
      // On the way to the submenu: the row under the pointer takes over only if the pointer
      // rests there.
      tracking.aimTimer = setTimeout(() => highlight(menu, row), aimDelay);
      return;
    }
    highlight(menu, row);
  }

  /// Moves the highlight in the innermost open menu by `step` rows, past separators and rows
  /// that cannot be chosen.
  function moveHighlight(step) {
    const levels = openMenus();
    let menu = levels[levels.length - 1];
    // A highlighted row whose submenu is open but has nothing highlighted yet moves in its menu.
    if (levels.length > 1 && !highlighted(menu)) menu = levels[levels.length - 2];
    const rows = rowsOf(menu).filter(r => r.entry.enabled);
    if (!rows.length) return;
    const at = rows.indexOf(highlighted(menu));
    const next = at < 0 ? (step > 0 ? 0 : rows.length - 1) : (at + step + rows.length) % rows.length;
    highlight(menu, rows[next]);
  }

  function menuKey(ev) {
    if (!tracking.root) return false;
    const levels = openMenus();
    const inner = levels[levels.length - 1];
    const current = highlighted(inner) ||
      (levels.length > 1 ? highlighted(levels[levels.length - 2]) : null);
    switch (ev.key) {
      case "ArrowDown":
        moveHighlight(1);
        return true;
      case "ArrowUp":
        moveHighlight(-1);
        return true;
      case "ArrowRight":
        // Into the highlighted row's submenu, at its first row that can be chosen.
        if (current && current.submenu) {
          highlight(menuOfRow(current), current);
          const first = rowsOf(current.submenu).find(r => r.entry.enabled);
          if (first) highlight(current.submenu, first);
        }
        return true;
      case "ArrowLeft":
        // Out of the innermost submenu, its row in the menu above still highlighted.
        if (levels.length > 1) {
          const parentRow = rowsOf(levels[levels.length - 2]).find(r => r.classList.contains("open"));
          if (parentRow) {
            parentRow.classList.remove("open");
            for (const r of parentRow.submenu.querySelectorAll(".entry"))
              r.classList.remove("highlighted", "open");
          }
        }
        return true;
      case "Enter":
      case " ":
        if (current && current.entry.enabled) {
          if (current.submenu) {
            const first = rowsOf(current.submenu).find(r => r.entry.enabled);
            if (first) highlight(current.submenu, first);
          } else {
            tracking.onChoose(current.entryPath);
          }
        }
        return true;
      case "Escape":
        tracking.onDismiss();
        return true;
    }
    if ([...ev.key].length === 1 && !ev.metaKey && !ev.ctrlKey) {
      // Type-to-select: the first row of the innermost menu whose title starts with what was
      // typed in the last second.
      const now = ev.timeStamp;
      tracking.typed = (now - tracking.typedAt < 1000 ? tracking.typed : "") + ev.key.toLowerCase();
      tracking.typedAt = now;
      const menu = (highlighted(inner) || levels.length === 1) ? inner : levels[levels.length - 2];
      const match = rowsOf(menu).find(r => r.entry.enabled &&
        r.entry.title.toLowerCase().startsWith(tracking.typed));
      if (match) highlight(menu, match);
      return true;
    }
    return true;  // every other key is the menu's while it is open
  }

  function startTracking(menu, onChoose, onDismiss) {
    tracking.root = menu;
    tracking.onChoose = onChoose;
    tracking.onDismiss = onDismiss;
    tracking.typed = "";
    tracking.lastPointer = null;
    clearTimeout(tracking.aimTimer);
  }

  function stopTracking() {
    tracking.root = null;
    clearTimeout(tracking.aimTimer);
  }

  /// Other applications' open menus are the desktop's to answer: the page highlights the row
  /// under the pointer, as a Mac draws it.
  function hoverItemMenus(ev) {
    for (const menu of layers.menus.querySelectorAll(".item-menu")) {
      for (const row of menu.querySelectorAll(".entry")) {
        const r = row.getBoundingClientRect();
        const over = ev.clientX >= r.left && ev.clientX < r.right &&
          ev.clientY >= r.top && ev.clientY < r.bottom;
        row.classList.toggle("highlighted", over && row.classList.contains("enabled"));
      }
    }
  }

  /// The drawn screen under the middle of a page rectangle.
  function screenElementAt(rect) {
    const x = rect.left + rect.width / 2;
    const y = rect.top + rect.height / 2;
    return [...layers.screens.children].find(e => {
      const r = e.getBoundingClientRect();
      return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
  }

  /// Places a menu at a point of the desktop, moved back within the point's screen as the
  /// window server keeps menus wholly on screen and below its menu bar.
  function placeMenu(m, at) {
    const screen = state.screens.find(s => at[0] >= s.frame[0] && at[0] < s.frame[0] + s.frame[2] &&
      at[1] >= s.frame[1] && at[1] < s.frame[1] + s.frame[3]) || mainScreen();
    let [x, y] = at;
    if (screen) {
      const [sx, sy, sw, sh] = screen.frame;
      const top = belowBar(screen);
      x = Math.max(sx, Math.min(x, sx + sw - m.offsetWidth));
      y = Math.max(top, Math.min(y, sy + sh - m.offsetHeight));
    }
    m.style.left = `${x - origin.x}px`;
    m.style.top = `${y - origin.y}px`;
  }

  function renderItemMenus() {
    const layer = layers.menus;
    const text = JSON.stringify(state.itemMenus);
    if (layer.dataset.state === text) return;
    layer.dataset.state = text;
    layer.textContent = "";
    for (const menu of state.itemMenus) {
      // Another application's menu: what a click in it does is the desktop's business, so the
      // page draws it and lets clicks through as clicks.
      const m = menuElement(menu.entries, null);
      m.classList.add("item-menu");
      m.dataset.item = menu.item;
      m.style.pointerEvents = "none";
      layer.appendChild(m);
      placeMenu(m, [menu.location[0], menu.location[1] + 2]);
    }
  }

  function answer(modal, fields) {
    enqueue(Object.assign({ type: "modal", session: modal.session }, fields));
  }

  function mainScreen() {
    return state.screens.find(s => s.carriesItems) || state.screens[0];
  }

  /// Where a screen's top edge starts below its menu bar (its frame's top without one).
  function belowBar(screen) {
    return screen.menuBar ? screen.menuBar[1] + screen.menuBar[3] : screen.frame[1];
  }

  function renderModal() {
    const layer = layers.modal;
    const modal = state.modal;
    const text = JSON.stringify(modal);
    if (layer.dataset.state === text) return;
    layer.dataset.state = text;
    layer.textContent = "";
    stopTracking();
    layer.dataset.session = modal ? modal.session : "";
    if (!modal) return;
    const screen = mainScreen();
    const veil = el("div", "sheet-veil", layer);
    if (screen) place(veil, screen.frame, origin.x, origin.y);
    veil.addEventListener("pointerdown", ev => {
      ev.stopPropagation();
      ev.preventDefault();
      if (modal.kind === "menu") answer(modal, { action: "dismiss" });
    });
    if (modal.kind === "menu") {
      veil.style.background = "transparent";
      const choose = path => answer(modal, { action: "item", path });
      const m = menuElement(modal.entries, choose);
      m.classList.add("modal-menu");
      layer.appendChild(m);
      placeMenu(m, modal.location || [screen.frame[0] + 20, belowBar(screen)]);
      startTracking(m, choose, () => answer(modal, { action: "dismiss" }));
      stage.focus();
      return;
    }
    const box = el("div", "alert", layer);
    box.dataset.kind = modal.kind;
    box.addEventListener("pointerdown", ev => ev.stopPropagation());
    el("h3", "", box).textContent = modal.title;
    if (modal.message) el("p", "", box).textContent = modal.message;
    let field = null;
    if (modal.kind === "alert" && modal.textField) {
      field = el("input", "", box);
      field.placeholder = modal.textField.placeholder;
      field.value = modal.textField.value;
    } else if (modal.kind !== "alert") {
      // The panel's folder, and the proposed name of a save panel; an open panel waits for the
      // name of a file in it (its button stays off while only the folder is there).
      field = el("input", "", box);
      field.placeholder = "Path";
      const folder = (modal.directory || "~").replace(/\/+$/, "");
      field.value = modal.nameField ? `${folder}/${modal.nameField}` : `${folder}/`;
    }
    const buttons = el("div", "buttons", box);
    const saving = modal.kind === "save panel";
    const choices = modal.kind === "alert" ? modal.buttons
      : ["Cancel", modal.prompt || (saving ? "Save" : "Open")];
    choices.forEach((title, index) => {
      const b = el("button", index === 0 && modal.kind === "alert" ? "default" : "", buttons);
      b.textContent = title;
      b.addEventListener("click", () => {
        if (modal.kind === "alert") {
          if (field) answer(modal, { action: "text", text: field.value });
          answer(modal, { action: "button", button: index });
        } else if (index === 0) {
          answer(modal, { action: "dismiss" });
        } else {
          answer(modal, { action: "choose", paths: field.value ? [field.value] : [] });
        }
      });
    });
    if (modal.kind !== "alert") {
      const choose = buttons.lastChild;
      const named = () => { choose.disabled = /\/$/.test(field.value.trim()) || !field.value.trim(); };
      field.addEventListener("input", named);
      named();
    }
    if (screen) {
      box.style.left = `${screen.frame[0] + screen.frame[2] / 2 - 130 - origin.x}px`;
      box.style.top = `${screen.frame[1] + screen.frame[3] * 0.28 - origin.y}px`;
    }
    (field || box.querySelector("button")).focus();
  }

  /// System Settings' Privacy & Security → Accessibility pane, shown when the program opened it:
  /// the program's entry with its switch (which grants or revokes the permission) and a close
  /// button, as a window of the system's own.
  function renderSettingsPane() {
    const layer = layers.pane;
    const pane = state.settingsPane;
    const text = JSON.stringify(pane);
    if (layer.dataset.state === text) return;
    layer.dataset.state = text;
    layer.textContent = "";
    if (!pane) return;
    const box = el("div", "settings-pane", layer);
    box.addEventListener("pointerdown", ev => ev.stopPropagation());
    const bar = el("div", "settings-pane-bar", box);
    const close = el("button", "settings-pane-close", bar);
    close.ariaLabel = close.title = "Close";
    close.addEventListener("click", () => enqueue({ type: "pane", action: "close" }));
    el("span", "", bar).textContent = "Privacy & Security";
    el("h3", "", box).textContent = pane.title;
    el("p", "", box).textContent =
      "Allow the applications below to control your computer.";
    const row = el("label", "settings-pane-row", box);
    el("span", "", row).textContent = pane.app;
    const toggle = el("input", "", row);
    toggle.type = "checkbox";
    toggle.setAttribute("role", "switch");
    toggle.ariaLabel = pane.app;
    toggle.checked = pane.allowed;
    toggle.addEventListener("change", () => enqueue({ type: "pane", action: "toggle" }));
    const screen = mainScreen();
    if (screen) {
      box.style.left = `${screen.frame[0] + screen.frame[2] / 2 - 220 - origin.x}px`;
      box.style.top = `${belowBar(screen) + 60 - origin.y}px`;
    }
  }

  function renderPointer() {
    let p = layers.cursor.firstChild;
    if (!p) {
      p = document.createElementNS(NS, "svg");
      p.setAttribute("class", "pointer");
      p.setAttribute("viewBox", "0 0 14 21");
      p.innerHTML = '<path d="M1 1v16l4-4 3 7 3-1-3-7h5z" fill="#000" stroke="#fff" stroke-width="1"/>';
      layers.cursor.appendChild(p);
    }
    p.style.left = `${state.pointer[0] - origin.x - 1}px`;
    p.style.top = `${state.pointer[1] - origin.y - 1}px`;
  }

  function renderPanel() {
    const body = document.querySelector("#items tbody");
    const rows = state.items.map(i => {
      const name = i.title || i.description || i.identifier || `item ${i.id}`;
      const position = i.position === null ? "" : String(Math.round(i.position * 10) / 10);
      return [name, i.ownerName, i.zone, position, i.ours, i.drawn];
    });
    const text = JSON.stringify(rows);
    if (body.dataset.state !== text) {
      body.dataset.state = text;
      body.textContent = "";
      for (const [name, owner, zone, position, ours, drawn] of rows) {
        const tr = el("tr", `${ours ? "ours" : ""} ${drawn ? "" : "offscreen"}`, body);
        for (const v of [name, owner, zone, position]) {
          const td = el("td", "", tr);
          td.textContent = v;
          td.title = v;
        }
      }
      document.getElementById("item-count").textContent = `(${rows.length})`;
    }
    const log = document.getElementById("log");
    const lowest = levelRank[levelChoice.value] ?? 0;
    const lines = state.log.filter(l => (levelRank[l.level] ?? 2) >= lowest)
      .map(l => `${l.date.slice(11, 19)} ${l.level} [${l.category}] ${l.message}`);
    const logText = lines.join("\n");
    if (log.textContent !== logText) {
      const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
      log.textContent = logText;
      if (atEnd) log.scrollTop = log.scrollHeight;
    }
  }

  const levelRank = { debug: 0, info: 1, default: 2, error: 3, fault: 4 };
  const levelChoice = document.getElementById("log-level");
  levelChoice.addEventListener("change", () => {
    document.getElementById("log").textContent = "";
    scheduleRender();
  });

  // The side panel folds away, so a narrow window gives the desktop its whole width; the choice
  // is remembered in this browser.
  const fold = document.getElementById("fold");
  function setFolded(folded) {
    document.body.classList.toggle("panel-folded", folded);
    fold.textContent = folded ? "⟨" : "⟩";
    fold.title = fold.ariaLabel = folded ? "Show the panel" : "Fold the panel away";
    fold.setAttribute("aria-expanded", String(!folded));
    try {
      localStorage.setItem("tovelin.panelFolded", folded ? "1" : "0");
    } catch (e) {
      // storage refused: the choice lasts for this page only
    }
    scheduleRender();
  }
  fold.addEventListener("click", () => setFolded(!document.body.classList.contains("panel-folded")));
  try {
    if (localStorage.getItem("tovelin.panelFolded") === "1") setFolded(true);
  } catch (e) {
    // storage refused
  }

  function render() {
    if (!state) return;
    layout();
    renderScreens();
    renderItems();
    renderWindows();
    renderItemMenus();
    renderModal();
    renderSettingsPane();
    renderPointer();
    renderPanel();
    desktop.dataset.version = version;
  }

  window.addEventListener("resize", scheduleRender);

  // ---- Live state ------------------------------------------------------------------------------

  function receive(message) {
    if (!message || typeof message.version !== "number" || message.version <= version) return;
    version = message.version;
    state = message.state;
    scheduleRender();
  }

  const offline = document.getElementById("offline");

  /// What the page knows of the program: live (and how), reconnecting, or not running at all.
  function setLive(live, how) {
    connection.textContent = live ? `live (${how})` : "reconnecting…";
    connection.classList.toggle("live", live);
    if (live) setRunning(true);
  }

  function setRunning(running) {
    offline.hidden = running;
    document.body.classList.toggle("offline", !running);
    if (running) return;
    connection.textContent = "Tovelin is not running";
    // Nothing can answer a menu of a program that is gone.
    stopTracking();
  }

  const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
  let source = null;
  let probing = false;
  let polling = false;

  /// The long-polling form, for a browser or proxy that will not keep an event stream open.
  async function poll() {
    if (polling) return;
    polling = true;
    for (;;) {
      try {
        const r = await fetch(`state?after=${version}`, { cache: "no-store" });
        if (!r.ok) throw new Error(String(r.status));
        receive(await r.json());
        setLive(true, "polling");
      } catch (e) {
        polling = false;
        probe();
        return;
      }
    }
  }

  /// After a lost connection: asks until the program answers again. A failed fetch means nothing
  /// listens at this address: Tovelin is not running (it quit, or was stopped).
  async function probe() {
    if (probing) return;
    probing = true;
    for (;;) {
      let r = null;
      try {
        r = await fetch("state", { cache: "no-store" });
      } catch (e) {
        setRunning(false);
        await sleep(1000);
        continue;
      }
      if (!r.ok) {
        setLive(false);
        await sleep(1000);
        continue;
      }
      // Back: a restarted program counts its versions from the start again.
      version = 0;
      receive(await r.json());
      probing = false;
      setRunning(true);
      connect();
      return;
    }
  }

  function connect() {
    if (source) source.close();
    const stream = new EventSource("events");
    source = stream;
    // Each stream opens with the current state, whatever version the page had.
    stream.onopen = () => {
      version = 0;
    };
    stream.addEventListener("state", e => {
      receive(JSON.parse(e.data));
      setLive(true, "events");
    });
    stream.onerror = () => {
      if (stream !== source) return;
      setLive(false);
      stream.close();
      source = null;
      // A refused stream (too many at once) is not a stopped program: poll instead.
      fetch("state", { cache: "no-store" })
        .then(r => (r.ok ? poll() : probe()))
        .catch(() => probe());
    };
  }

  // ---- Input back ------------------------------------------------------------------------------

  const pending = [];
  let sending = false;

  /// Queues an event; one post at a time keeps the order, and a run of moves travels as its last.
  function enqueue(event) {
    const last = pending[pending.length - 1];
    if (last && event.type === "mouse" && last.type === "mouse" && last.phase === event.phase &&
        (event.phase === "move" || event.phase === "drag") && last.button === event.button) {
      pending[pending.length - 1] = event;
    } else {
      pending.push(event);
    }
    send();
  }

  async function send() {
    if (sending || pending.length === 0) return;
    sending = true;
    const events = pending.splice(0, 256);
    try {
      const r = await fetch("input", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ events }),
      });
      if (!r.ok) console.warn("input refused", r.status, await r.text());
    } catch (e) {
      console.warn("input not sent", e);
    }
    sending = false;
    send();
  }

  const heldBoxes = [...document.querySelectorAll("#held input")];

  function modifiers(e) {
    const m = new Set(heldBoxes.filter(b => b.checked).map(b => b.value));
    if (e.metaKey) m.add("command");
    if (e.altKey) m.add("option");
    if (e.ctrlKey) m.add("control");
    if (e.shiftKey) m.add("shift");
    return [...m];
  }

  function desktopPoint(e) {
    const r = desktop.getBoundingClientRect();
    return {
      x: Math.round(((e.clientX - r.left) / scale + origin.x) * 100) / 100,
      y: Math.round(((e.clientY - r.top) / scale + origin.y) * 100) / 100,
    };
  }

  let pressed = null;
  let lastDown = { time: 0, x: 0, y: 0, clicks: 0 };

  stage.addEventListener("pointerdown", e => {
    if (!state) return;
    e.preventDefault();
    stage.focus();
    stage.setPointerCapture(e.pointerId);
    const p = desktopPoint(e);
    const button = e.button === 2 ? "right" : "left";
    const near = Math.abs(p.x - lastDown.x) < 4 && Math.abs(p.y - lastDown.y) < 4;
    const clicks = e.timeStamp - lastDown.time < 400 && near ? Math.min(3, lastDown.clicks + 1) : 1;
    lastDown = { time: e.timeStamp, x: p.x, y: p.y, clicks };
    pressed = button;
    enqueue({ type: "mouse", phase: "down", button, clicks, x: p.x, y: p.y, modifiers: modifiers(e) });
  });

  // ---- Tooltips ------------------------------------------------------------------------------
  // The help text of the view the pointer rests on, shown as the system shows it: after a moment
  // of rest, next to the pointer, until the pointer leaves that view, presses or scrolls (and not
  // again for that view until the pointer has left it).

  const tooltipDelay = 1000;
  const tip = { key: null, timer: 0, shown: null, spent: false };

  /// The innermost view with a tooltip under the client point, in the front-most window, as far
  /// as its clips show it.
  function helpAt(x, y) {
    const inside = r => x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    let best = null, bestOrder = -Infinity;
    for (const h of desktop.querySelectorAll(".op.help")) {
      if (!inside(h.getBoundingClientRect())) continue;
      let shown = true;
      for (let p = h.parentElement; shown && p && p !== desktop; p = p.parentElement)
        if (p.classList.contains("clip")) shown = inside(p.getBoundingClientRect());
      const win = h.closest(".window");
      if (!shown || !win) continue;
      const order = (parseInt(getComputedStyle(win.parentElement).zIndex, 10) || 0) * 1e6 +
        (parseInt(win.style.zIndex, 10) || 0);
      if (order >= bestOrder) {
        best = h;
        bestOrder = order;
      }
    }
    return best;
  }

  function hideTooltip() {
    clearTimeout(tip.timer);
    tip.timer = 0;
    if (tip.shown) tip.shown.remove();
    tip.shown = null;
  }

  function followTooltip(e) {
    const open = tracking.root || layers.modal.childElementCount > 0;
    const region = open || pressed ? null : helpAt(e.clientX, e.clientY);
    const key = region ? [region.closest(".window").dataset.window, region.style.left,
      region.style.top, region.dataset.help].join("|") : null;
    if (key === tip.key) return;
    hideTooltip();
    tip.key = key;
    tip.spent = false;
    if (!key) return;
    const text = region.dataset.help;
    const at = desktopPoint(e);
    tip.timer = setTimeout(() => {
      tip.timer = 0;
      if (tip.key !== key || tip.spent) return;
      const t = el("div", "tooltip", layers.menus);
      t.textContent = text;
      t.style.left = `${at.x - origin.x + 10}px`;
      t.style.top = `${at.y - origin.y + 18}px`;
      tip.shown = t;
    }, tooltipDelay);
  }

  /// A press or a scroll puts the tooltip away, and it stays away while the pointer stays.
  function spendTooltip() {
    hideTooltip();
    tip.spent = true;
  }

  stage.addEventListener("pointerdown", spendTooltip);
  stage.addEventListener("wheel", spendTooltip, { passive: true });
  stage.addEventListener("keydown", spendTooltip);
  stage.addEventListener("pointerleave", () => {
    hideTooltip();
    tip.key = null;
  });

  stage.addEventListener("pointermove", e => {
    if (!state) return;
    trackPointer(e);
    hoverItemMenus(e);
    followTooltip(e);
    const p = desktopPoint(e);
    enqueue({
      type: "mouse", phase: pressed ? "drag" : "move", button: pressed || "left",
      x: p.x, y: p.y, modifiers: modifiers(e),
    });
  });

  function release(e) {
    if (!pressed) return;
    const p = desktopPoint(e);
    enqueue({
      type: "mouse", phase: "up", button: pressed, clicks: lastDown.clicks,
      x: p.x, y: p.y, modifiers: modifiers(e),
    });
    pressed = null;
  }
  stage.addEventListener("pointerup", release);
  stage.addEventListener("pointercancel", release);
  stage.addEventListener("contextmenu", e => e.preventDefault());

  stage.addEventListener("wheel", e => {
    if (!state) return;
    e.preventDefault();
    const p = desktopPoint(e);
    // A Mac's scroll events carry points (a wheel's notch or a trackpad's swipe alike): the
    // page's pixels (a line of 40, a page of the window's height) become desktop points at the
    // scale the desktop is drawn at.
    const pixels = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? stage.clientHeight : 1;
    const points = pixels / scale;
    enqueue({
      type: "scroll", x: p.x, y: p.y, dx: -e.deltaX * points, dy: -e.deltaY * points,
      modifiers: modifiers(e),
    });
  }, { passive: false });

  const namedKeys = new Set([
    "Enter", "Tab", "Backspace", "Escape", "Delete", "ArrowUp", "ArrowDown", "ArrowLeft",
    "ArrowRight", "Home", "End", "PageUp", "PageDown",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
  ]);

  function keyEvent(e, phase) {
    if (!state || e.target !== stage) return;
    // While our menu is open, keys are its own.
    if (tracking.root) {
      e.preventDefault();
      if (phase === "down") menuKey(e);
      return;
    }
    if (!namedKeys.has(e.key) && [...e.key].length !== 1) return;
    e.preventDefault();
    enqueue({
      type: "key", phase, key: e.key, code: e.code, repeat: e.repeat, modifiers: modifiers(e),
    });
  }
  stage.addEventListener("keydown", e => keyEvent(e, "down"));
  stage.addEventListener("keyup", e => keyEvent(e, "up"));
  /// At most what one post may carry (4096 bytes of UTF-8), cut between characters.
  function pasteable(text) {
    const encoder = new TextEncoder();
    let out = "";
    let bytes = 0;
    for (const ch of text) {
      bytes += encoder.encode(ch).length;
      if (bytes > 4096) break;
      out += ch;
    }
    return out;
  }

  stage.addEventListener("paste", e => {
    const text = e.clipboardData && e.clipboardData.getData("text/plain");
    if (text) {
      e.preventDefault();
      enqueue({ type: "text", text: pasteable(text) });
    }
  });

  // ---- Start ------------------------------------------------------------------------------------

  fetch("symbols.json")
    .then(r => r.json())
    .then(doc => {
      symbols = doc.symbols || {};
    })
    .catch(() => {})
    .finally(() => {
      connect();
      scheduleRender();
    });
})();
