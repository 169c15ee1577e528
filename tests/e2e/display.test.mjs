// The display page in a real browser: tovelin --display on the default desktop, driven with
// playwright-core in the system's chromium (found on PATH, or in $CHROMIUM), as a person would
// use it: the page opens, the status items are drawn with the program's own, a Command-drag moves
// an icon, the pointer follows a hover over the menu bar, a click opens an icon's menu, the main
// icon hides and shows the icons and opens the status menu, and a screenshot goes into the build
// folder. Auto-rehide is off, so the icons stay where each step leaves them.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { accessSync, constants } from "node:fs";
import path from "node:path";
import {
  centre, commandDrag, menuBarSettled, openProgramPage, outDir, stopTovelin,
} from "./helpers.mjs";

let tovelin;
let browser;
let page;

before(async () => {
  ({ tovelin, browser, page } = await openProgramPage());
});

after(async () => {
  await browser?.close();
  await stopTovelin(tovelin);
});

const item = title => page.locator(`.item[data-title="${title}"]`);
const mainIcon = () => page.locator('.item[data-ours="true"][data-autosave^="Tovelin_Main"]');
const drawnTitles = () => page.locator(".item")
  .evaluateAll(es => es.map(e => e.dataset.title || e.dataset.description).sort());

test("the page opens and draws the menu bar's status items", async () => {
  await page.waitForSelector(".item[data-item-id]");
  const titles = await page.locator(".item").evaluateAll(es => es.map(e => e.dataset.title));
  for (const title of ["DropSync", "12°", "KeyVault", "Mon 1 Jan  09:41"]) {
    assert.ok(titles.includes(title), `${title} is drawn (drawn: ${titles.join(", ")})`);
  }
  await mainIcon().waitFor({ timeout: 5000 });
  // The program's two icons pushed the timer under the camera housing: not drawn, but the side
  // panel lists it.
  assert.equal(await item("25:00").count(), 0);
  assert.match(await page.locator("#items").innerText(), /25:00\s+FocusTimer\s+underHousing/);
  assert.equal(await page.locator(".screen").count(), 1);
  assert.equal(await page.locator(".housing").count(), 1);
});

test("the top-bar host's items are drawn in its own bar, clear of the clock and every icon", async () => {
  await menuBarSettled(page);
  const drawn = await page.locator(".item").evaluateAll(es => es.map(e => {
    const r = e.getBoundingClientRect();
    return { name: e.dataset.title || e.dataset.description || e.dataset.owner, zone: e.dataset.zone,
      left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  }));
  const hosts = drawn.filter(i => i.zone === "topBar");
  assert.deepEqual(hosts.map(i => i.name).sort(), ["TopBar CPU", "TopBar Clock"]);
  const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  for (const host of hosts) {
    for (const other of drawn.filter(i => i !== host)) {
      assert.ok(!meet(host, other), `${host.name} ${JSON.stringify(host)} is drawn over ` +
        `${other.name} ${JSON.stringify(other)}`);
    }
  }
  // Its bar lies across the top of the screen, under the icons.
  const bar = await page.locator(".bar-window").boundingBox();
  const screen = await page.locator(".screen").boundingBox();
  assert.ok(bar && Math.abs(bar.x - screen.x) < 1 && Math.abs(bar.y - screen.y) < 1 &&
    Math.abs(bar.width - screen.width) < 1, `bar ${JSON.stringify(bar)}, screen ${JSON.stringify(screen)}`);
});

test("a Command-drag moves an icon in the menu bar", async () => {
  const from = await centre(item("12°"));
  const to = await centre(item("DropSync"));
  assert.ok(from.x < to.x, "the temperature starts left of DropSync");
  await commandDrag(page, from, { x: to.x + 6, y: to.y });
  await page.waitForFunction(() => {
    const x = t => document.querySelector(`.item[data-title="${t}"]`)?.getBoundingClientRect().x;
    return x("12°") > x("DropSync");
  }, null, { timeout: 10000 });
  // The icons between its old and new place slide over by its width.
  await menuBarSettled(page);
});

test("hovering over the menu bar moves the pointer, and a click on an icon opens its menu", async () => {
  const icon = item("QuickNote");
  const at = await centre(icon);
  await page.mouse.move(at.x - 40, at.y);
  await page.mouse.move(at.x, at.y, { steps: 4 });
  await page.waitForFunction(x => {
    const p = document.querySelector(".pointer")?.getBoundingClientRect();
    return p && Math.abs(p.x + 1 - x) < 2;
  }, at.x, { timeout: 10000 });

  await page.mouse.click(at.x, at.y);
  const menu = page.locator(`.item-menu[data-item="${await icon.getAttribute("data-item-id")}"]`);
  await menu.waitFor({ timeout: 10000 });
  assert.deepEqual(await menu.locator(".entry").allInnerTexts(), ["Open", "Settings…", "Quit"]);
  // The menu opens under its icon.
  const box = await menu.boundingBox();
  const under = await icon.boundingBox();
  assert.ok(Math.abs(box.x - under.x) < 2 && box.y >= under.y + under.height - 1,
    `menu at ${JSON.stringify(box)}, icon at ${JSON.stringify(under)}`);
  // A click elsewhere closes it, as on a Mac.
  await page.mouse.click(at.x - 300, at.y + 300);
  await menu.waitFor({ state: "detached", timeout: 10000 });
});

test("each click on the main icon hides and shows the icons left of the separator", async () => {
  const before = await drawnTitles();
  const at = await centre(mainIcon());
  await page.mouse.click(at.x, at.y);
  await item("DropSync").waitFor({ state: "detached", timeout: 10000 });
  await menuBarSettled(page);
  const hidden = await drawnTitles();
  for (const title of ["QuickNote", "12°", "KeyVault"]) assert.ok(!hidden.includes(title), title);
  for (const title of ["Mon 1 Jan  09:41", "Control Center"]) assert.ok(hidden.includes(title), title);
  await page.mouse.click(at.x, at.y);
  await page.waitForFunction(n => document.querySelectorAll(".item").length === n, before.length,
    { timeout: 10000 });
  await menuBarSettled(page);
  assert.deepEqual(await drawnTitles(), before);
});

test("right-clicking the main icon opens the status menu", async () => {
  await mainIcon().waitFor({ timeout: 5000 });
  const at = await centre(mainIcon());
  await page.mouse.click(at.x, at.y, { button: "right" });
  const menu = page.locator(".modal-menu");
  await menu.waitFor({ timeout: 10000 });
  assert.ok(await menu.locator(".entry").count() > 0, "the status menu has items");
  // Opened near the right end of the bar, it stays wholly on the screen, and so does its
  // Profiles submenu, which opens to the left for want of room on the right.
  const screen = await page.locator(".screen").first().boundingBox();
  const within = (box, what) => assert.ok(box.x >= screen.x && box.x + box.width <= screen.x +
    screen.width + 0.5, `${what} at ${JSON.stringify(box)}, screen ${JSON.stringify(screen)}`);
  within(await menu.boundingBox(), "the menu");
  const profiles = await menu.locator('.entry[data-title="Profiles"]').boundingBox();
  await page.mouse.move(profiles.x + 20, profiles.y + profiles.height / 2, { steps: 3 });
  const submenu = menu.locator('.entry[data-title="Profiles"] > .menu');
  await submenu.waitFor({ timeout: 5000 });
  within(await submenu.boundingBox(), "the submenu");
  // A click outside the menu dismisses it.
  await page.mouse.click(at.x - 300, at.y + 300);
  await menu.waitFor({ state: "detached", timeout: 10000 });
});

test("a screenshot of the page goes into the build folder", async () => {
  const file = path.join(outDir, "display.png");
  await page.screenshot({ path: file });
  accessSync(file, constants.R_OK);
});
