// The display page in a real browser: tovelin --display on the default desktop, driven with
// playwright-core in the system's chromium (found on PATH, or in $CHROMIUM), as a person would
// use it: the page opens, the status items are drawn, a Command-drag moves an icon, and a
// screenshot goes into the build folder.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { accessSync, constants, mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const binary = process.env.TOVELIN_BINARY || path.join(root, "build/default/tovelin");
const outDir = process.env.TOVELIN_E2E_OUT || path.join(root, "build/default/e2e");

function findChromium() {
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
function startTovelin() {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, ["--display", "0"], { stdio: ["ignore", "pipe", "pipe"] });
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

let tovelin;
let browser;
let page;

before(async () => {
  mkdirSync(outDir, { recursive: true });
  tovelin = await startTovelin();
  const isRoot = process.getuid?.() === 0;
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Chromium will not start as root inside its sandbox; everyone else keeps it.
    chromiumSandbox: !isRoot,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
  page = await browser.newPage({ viewport: { width: 1900, height: 1000 } });
  page.on("pageerror", e => console.error("page error:", e.message));
  await page.goto(tovelin.address);
});

after(async () => {
  await browser?.close();
  tovelin?.child.kill("SIGTERM");
});

const item = title => page.locator(`.item[data-title="${title}"]`);

async function centre(locator) {
  const box = await locator.boundingBox();
  assert.ok(box, "the item is drawn");
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test("the page opens and draws the menu bar's status items", async () => {
  await page.waitForSelector(".item[data-item-id]");
  const titles = await page.locator(".item").evaluateAll(es => es.map(e => e.dataset.title));
  for (const title of ["DropSync", "12°", "25:00", "Mon 1 Jan  09:41"]) {
    assert.ok(titles.includes(title), `${title} is drawn (drawn: ${titles.join(", ")})`);
  }
  // An icon under the camera housing is not drawn, but the side panel lists it.
  assert.equal(await item("KeyVault").count(), 0);
  assert.match(await page.locator("#items").innerText(), /KeyVault\s+KeyVault\s+underHousing/);
  assert.equal(await page.locator(".screen").count(), 1);
  assert.equal(await page.locator(".housing").count(), 1);
});

test("a Command-drag moves an icon in the menu bar", async () => {
  const moving = item("12°");
  const target = item("DropSync");
  const from = await centre(moving);
  const to = await centre(target);
  assert.ok(from.x < to.x, "the temperature starts left of DropSync");
  await page.keyboard.down("Meta");
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x + 6, to.y, { steps: 12 });
  await page.mouse.up();
  await page.keyboard.up("Meta");
  await page.waitForFunction(() => {
    const x = t => document.querySelector(`.item[data-title="${t}"]`)?.getBoundingClientRect().x;
    return x("12°") > x("DropSync");
  }, null, { timeout: 10000 });
});

test("a screenshot of the page goes into the build folder", async () => {
  const file = path.join(outDir, "display.png");
  await page.screenshot({ path: file });
  accessSync(file, constants.R_OK);
});
