// What the browser tests share: finding the system's chromium, starting tovelin --display and
// opening its page.
import { spawn } from "node:child_process";
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const binary = process.env.TOVELIN_BINARY || path.join(root, "build/default/tovelin");
export const outDir = process.env.TOVELIN_E2E_OUT || path.join(root, "build/default/e2e");

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
      const candidate = path.join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error("no chromium on PATH (make deps installs Debian's chromium)");
}

/// Starts tovelin with the display, as a person would: the program's launch runs (its status
/// items stand in the menu bar). Each run is a Mac of its own: a home, so nothing a run stores
/// shapes the next, and a runtime folder, so no other tovelin on this machine counts as a second
/// copy of the program (which would hand the launch over to it).
/// `settings` are written as the settings file a person left behind, read at the launch, and
/// `defaults` (texts, numbers and Booleans) as the application's user defaults.
/// Answers the page's address from tovelin's one line of output.
/// `again`: a tovelin started before (and ended since) whose home and runtime folder this run
/// takes over, as a relaunch on the same Mac does.
export function startTovelin(extraArguments = [], { settings, defaults, again } = {}) {
  return new Promise((resolve, reject) => {
    const home = again ? again.folders[0] : mkdtempSync(path.join(tmpdir(), "tovelin-e2e-"));
    if (settings) {
      const folder = path.join(home, "Library/Application Support/Tovelin");
      mkdirSync(folder, { recursive: true });
      writeFileSync(path.join(folder, "settings.json"), JSON.stringify(settings));
    }
    if (defaults) {
      const folder = path.join(home, "Library/Preferences");
      mkdirSync(folder, { recursive: true });
      writeFileSync(path.join(folder, "com.tovelin.app.plist"), propertyList(defaults));
    }
    const runtime = again ? again.folders[1] : mkdtempSync(path.join(tmpdir(), "tovelin-e2e-run-"));
    // The launch stays off under CI unless UI testing asks for it.
    const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, TOVELIN_UI_TESTING: "1" };
    const child = spawn(binary, ["--display", "0", ...extraArguments],
      { stdio: ["ignore", "pipe", "pipe"], env });
    let out = "";
    let err = "";
    const timer = setTimeout(() => reject(new Error(`no address from tovelin:\n${out}\n${err}`)), 20000);
    child.stdout.on("data", chunk => {
      out += chunk;
      const m = out.match(/the display is at (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/)/);
      if (m) {
        clearTimeout(timer);
        resolve({ child, address: m[1], folders: [home, runtime] });
      }
    });
    child.stderr.on("data", chunk => (err += chunk));
    child.on("exit", code => reject(new Error(`tovelin ended (${code}):\n${err}`)));
  });
}

/// A flat dictionary as an XML property list.
function propertyList(values) {
  const escape = text => String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;");
  const entries = Object.entries(values).map(([key, value]) => {
    const typed = typeof value === "boolean" ? `<${value}/>`
      : typeof value === "number" ? (Number.isInteger(value) ? `<integer>${value}</integer>`
        : `<real>${value}</real>`)
        : `<string>${escape(value)}</string>`;
    return `<key>${escape(key)}</key>${typed}`;
  });
  return '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" ' +
    '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n' +
    `<plist version="1.0"><dict>${entries.join("")}</dict></plist>\n`;
}

/// Ends a tovelin that startTovelin started, waits until it is gone and removes its home and
/// runtime folder.
export async function stopTovelin(tovelin) {
  if (!tovelin) return;
  let stuck = false;
  if (tovelin.child.exitCode === null && tovelin.child.signalCode === null) {
    const gone = new Promise(resolve => tovelin.child.once("exit", resolve));
    tovelin.child.kill("SIGTERM");
    const limit = setTimeout(() => {
      stuck = true;
      tovelin.child.kill("SIGKILL");
    }, 10000);
    await gone;
    clearTimeout(limit);
  }
  for (const folder of tovelin.folders) rmSync(folder, { recursive: true, force: true });
  if (stuck) throw new Error("tovelin did not stop within 10 s of SIGTERM");
}

/// A person who finished onboarding and keeps revealed icons shown until they click again: the
/// launch skips its first hide, so every icon the desktop has room for stays in the menu bar.
export const iconsStayShown =
  { autoRehide: false, hasCompletedOnboarding: true, hasCompletedHealthWizard: true };

/// Waits until no drawn status item is still sliding to the place a change gave it.
export async function menuBarSettled(page, timeout = 10000) {
  await page.waitForFunction(() => !document.querySelector('.item[data-settling="true"]'), null,
    { timeout });
}

/// Waits until the program's log, as the page's side panel shows it, has a line matching
/// `pattern` (a regular expression's source). The panel is asked for every level first (it shows
/// notices and above unless asked).
export async function waitForLog(page, pattern, timeout = 20000) {
  await page.evaluate(() => {
    const choice = document.getElementById("log-level");
    if (choice && choice.value !== "debug") {
      choice.value = "debug";
      choice.dispatchEvent(new Event("change"));
    }
  });
  await page.waitForFunction(
    source => new RegExp(source).test(document.getElementById("log")?.textContent ?? ""),
    pattern, { timeout });
}

/// Chromium headless, with the flags this machine's closed network needs.
export async function openBrowser() {
  mkdirSync(outDir, { recursive: true });
  const isRoot = process.getuid?.() === 0;
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Chromium will not start as root inside its sandbox; everyone else keeps it.
    chromiumSandbox: !isRoot,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
}

/// A Command-drag as a person's hands would do it: Command held, press, move, release.
export async function commandDrag(page, from, to) {
  await page.keyboard.down("Meta");
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 12 });
  await page.mouse.up();
  await page.keyboard.up("Meta");
}

/// A browser with one page on tovelin's display, opened once the launch has put its status items
/// in and checked their places, and the menu bar has settled.
export async function openPage(tovelin, viewport = { width: 1900, height: 1000 }) {
  const browser = await openBrowser();
  const page = await browser.newPage({ viewport });
  page.on("pageerror", e => console.error("page error:", e.message));
  await page.goto(tovelin.address);
  // The start-up position check has ended: a first run stamps the width, a later one backs up.
  await waitForLog(page,
    "Display validation: (captured launch-safe current-width backup|first run, stamping screen width)");
  await menuBarSettled(page);
  return { browser, page };
}

/// A port no program listens on now.
export async function freePort() {
  const { createServer } = await import("node:net");
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/// Opens the status menu with a right-click on the program's main icon; answers the menu.
export async function openStatusMenu(page) {
  const icon = page.locator('.item[data-ours="true"][data-autosave^="Tovelin_Main"]');
  await icon.waitFor({ timeout: 10000 });
  const at = await centre(icon);
  await page.mouse.click(at.x, at.y, { button: "right" });
  const menu = page.locator(".modal-menu");
  await menu.waitFor({ timeout: 10000 });
  return menu;
}

export async function centre(locator, timeout = 5000) {
  // The page draws a window's content afresh when it changes: an element found just before a
  // redraw is gone when it is measured, and its successor is looked up again.
  const end = Date.now() + timeout;
  for (;;) {
    const box = await locator.boundingBox({ timeout });
    if (box) return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    if (Date.now() > end) throw new Error("the element is not drawn");
    await new Promise(resolve => setTimeout(resolve, 50));
  }
}

/// tovelin started with the icons kept shown and its page open in a browser, once its launch
/// has put the status items in, skipped the first hide and checked their places.
export async function openProgramPage({ settings = iconsStayShown } = {}) {
  const tovelin = await startTovelin([], { settings });
  const { browser, page } = await openPage(tovelin);
  await waitForLog(page, "Skipping initial hide: auto-rehide disabled");
  return { tovelin, browser, page };
}

/// tovelin started with `settings` (and `defaults`) and its page open in a browser, once its
/// launch has hidden the icons and its checks have applied the hidden state again.
export async function openHiddenProgramPage({ settings, defaults } = {}) {
  const tovelin = await startTovelin([], { settings, defaults });
  const browser = await openBrowser();
  const page = await browser.newPage({ viewport: { width: 1900, height: 1000 } });
  page.on("pageerror", e => console.error("page error:", e.message));
  await page.goto(tovelin.address);
  await waitForLog(page, "Initial hide complete");
  await waitForLog(page, "Reapplied hidden state after healthy validation");
  return { tovelin, browser, page };
}

/// The pairs of texts drawn in `win` (a locator of one window) whose glyphs run into each other:
/// where the glyphs really are and can be seen, not the box the layout gave each text. A text's
/// glyphs count only as far as the window and the clips around it show them (a tab cut at the
/// edge of a scrolling row runs into nothing beyond that edge).
export async function overlappingTexts(win) {
  const texts = await win.evaluate(w => {
    const within = (r, c) => ({
      left: Math.max(r.left, c.left), right: Math.min(r.right, c.right),
      top: Math.max(r.top, c.top), bottom: Math.min(r.bottom, c.bottom),
    });
    const out = [];
    for (const e of w.querySelectorAll(".op.text")) {
      if (!e.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(e);
      let ink = within(range.getBoundingClientRect(), w.getBoundingClientRect());
      for (let p = e.parentElement; p && p !== w; p = p.parentElement)
        if (p.classList.contains("clip")) ink = within(ink, p.getBoundingClientRect());
      if (ink.right > ink.left && ink.bottom > ink.top) out.push({ text: e.textContent, ink });
    }
    return out;
  });
  const overlaps = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 &&
    Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 2;
  const pairs = [];
  for (let i = 0; i < texts.length; ++i)
    for (let j = i + 1; j < texts.length; ++j)
      if (overlaps(texts[i].ink, texts[j].ink)) pairs.push(`"${texts[i].text}" / "${texts[j].text}"`);
  return pairs;
}
