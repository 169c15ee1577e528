// What the browser tests share: finding the system's chromium, starting tovelin --display and
// opening its page.
import { spawn } from "node:child_process";
import { accessSync, constants, mkdirSync, mkdtempSync } from "node:fs";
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

/// Starts tovelin with the display and answers the page's address from its one line of output.
export function startTovelin(extraArguments = []) {
  return new Promise((resolve, reject) => {
    // The page's steps run on the desktop alone: the program's launch stays off (headless, as
    // under CI) until the steps for the main icon are turned on. A home of its own, so nothing a
    // run stores shapes the next.
    const home = mkdtempSync(path.join(tmpdir(), "tovelin-e2e-"));
    const env = { ...process.env, HOME: home, CI: "true" };
    delete env.TOVELIN_UI_TESTING;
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
        resolve({ child, address: m[1] });
      }
    });
    child.stderr.on("data", chunk => (err += chunk));
    child.on("exit", code => reject(new Error(`tovelin ended (${code}):\n${err}`)));
  });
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

export async function centre(locator) {
  const box = await locator.boundingBox();
  if (!box) throw new Error("the element is not drawn");
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}
