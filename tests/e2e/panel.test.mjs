// The display page as a person lives with it: the menu bar gives the front back to the
// application before ours when our settings window closes (and to one whose window is clicked),
// the side panel folds away for a narrow window and filters its log by level, and after Quit
// the page says plainly that Tovelin is not running, then reconnects when it is back.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import {
  centre, freePort, iconsStayShown, openPage, openStatusMenu, startTovelin, stopTovelin,
  waitForLog,
} from "./helpers.mjs";

let tovelin;
let browser;
let page;
let port;

before(async () => {
  port = await freePort();
  tovelin = await startTovelin(["--display", String(port)], { settings: iconsStayShown });
  ({ browser, page } = await openPage(tovelin, { width: 1024, height: 768 }));
});

after(async () => {
  await browser?.close();
  await stopTovelin(tovelin);
});

const menuTitles = () => page.locator(".menubar .title").allInnerTexts();

async function choose(title) {
  const menu = await openStatusMenu(page);
  await menu.locator(`:scope > .entry[data-title="${title}"]`).click();
  await menu.waitFor({ state: "detached", timeout: 10000 });
}

test("closing our settings window gives the menu bar back to the application before us", async () => {
  await page.waitForFunction(() =>
    [...document.querySelectorAll(".menubar .title")].some(t => t.textContent === "Finder"));
  await choose("Settings...");
  const settings = page.locator(".window.ours");
  await settings.waitFor({ timeout: 10000 });
  // We have no menus of our own: only the system menu while we are in front.
  await page.waitForFunction(() => document.querySelectorAll(".menubar .title").length === 1);
  await settings.locator(".close-target").dispatchEvent("pointerdown");
  await settings.waitFor({ state: "detached", timeout: 10000 });
  await page.waitForFunction(() =>
    [...document.querySelectorAll(".menubar .title")].some(t => t.textContent === "Finder"),
  null, { timeout: 10000 });
  assert.ok((await menuTitles()).includes("File"));

  // A click on Finder's window brings it forward again after ours took the front.
  await choose("Settings...");
  await settings.waitFor({ timeout: 10000 });
  await page.waitForFunction(() => document.querySelectorAll(".menubar .title").length === 1);
  const finder = page.locator('.window[data-owner="Finder"]').first();
  const box = await finder.boundingBox();
  // Its left edge, which our settings window leaves uncovered.
  await page.mouse.click(box.x + 20, box.y + box.height - 20);
  await page.waitForFunction(() =>
    [...document.querySelectorAll(".menubar .title")].some(t => t.textContent === "Finder"),
  null, { timeout: 10000 });
  await settings.locator(".close-target").dispatchEvent("pointerdown");
  await settings.waitFor({ state: "detached", timeout: 10000 });
});

test("the side panel folds away, and the desktop takes the width", async () => {
  const width = async () => (await page.locator("#desktop").boundingBox()).width;
  const unfolded = await width();
  await page.locator("#fold").click();
  await page.waitForFunction(w => document.getElementById("desktop").getBoundingClientRect().width > w + 200,
    unfolded, { timeout: 5000 });
  assert.ok((await page.locator("#panel").boundingBox()).width <= 40);
  assert.ok(!(await page.locator("#log").isVisible()));
  await page.locator("#fold").click();
  await page.waitForFunction(w => Math.abs(document.getElementById("desktop").getBoundingClientRect().width - w) < 1,
    unfolded, { timeout: 5000 });
  assert.ok(await page.locator("#log").isVisible());
});

test("the log keeps what was written and can be filtered by level", async () => {
  const lines = () => page.locator("#log").evaluate(e => e.textContent.split("\n").filter(Boolean));
  const all = await lines();
  assert.ok(all.some(l => / info /.test(l)), "info lines are listed");
  await page.locator("#log-level").selectOption("error");
  await page.waitForFunction(() => !/ info /.test(document.getElementById("log").textContent));
  for (const line of await lines()) assert.match(line, / (error|fault) /);
  await page.locator("#log-level").selectOption("debug");
  await page.waitForFunction(n => document.getElementById("log").textContent.split("\n").length >= n,
    all.length, { timeout: 5000 });
  // More than the 200 lines the panel used to keep: each toggle logs a few.
  const main = page.locator('.item[data-ours="true"][data-autosave^="Tovelin_Main"]');
  for (let i = 0; i < 40 && (await lines()).length <= 200; i++) {
    const at = await centre(main);
    await page.mouse.click(at.x, at.y);
    await page.waitForTimeout(150);
  }
  assert.ok((await lines()).length > 200, `${(await lines()).length} lines kept`);
});

test("after Quit the page says Tovelin is not running, and reconnects when it is back", async () => {
  const ended = new Promise(resolve => tovelin.child.once("exit", resolve));
  const menu = await openStatusMenu(page);
  await menu.locator(':scope > .entry[data-title="Quit Tovelin"]').click();
  await ended;
  const offline = page.locator("#offline");
  await offline.waitFor({ state: "visible", timeout: 10000 });
  assert.match(await offline.innerText(), /Tovelin is not running/);
  assert.equal(await page.locator("#connection").innerText(), "Tovelin is not running");

  // Back at the same address: the page picks it up by itself.
  const again = await startTovelin(["--display", String(port)], { settings: iconsStayShown, again: tovelin });
  assert.equal(again.address, tovelin.address, "a fixed port keeps the page's address");
  tovelin = again;
  await offline.waitFor({ state: "hidden", timeout: 20000 });
  await page.waitForFunction(() => document.getElementById("connection").textContent.startsWith("live"),
    null, { timeout: 20000 });
  await page.locator('.item[data-ours="true"]').first().waitFor({ timeout: 20000 });
});
