// Menus on the display page as a person expects them on a Mac: the open menu's whole surface
// takes the pointer, a submenu stays open while the pointer travels toward it, keys work in an
// open menu (arrows, Return, Escape, type-to-select), key equivalents are drawn as a Mac draws
// them, another application's menu highlights the row under the pointer and closes on Escape,
// and a top-bar host's own bar is drawn as the desktop has it, with its items.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import {
  centre, iconsStayShown, openPage, openStatusMenu, startTovelin, stopTovelin, waitForLog,
} from "./helpers.mjs";

let tovelin;
let browser;
let page;

before(async () => {
  tovelin = await startTovelin([], { settings: iconsStayShown });
  ({ browser, page } = await openPage(tovelin));
});

after(async () => {
  await browser?.close();
  await stopTovelin(tovelin);
});

const item = title => page.locator(`.item[data-title="${title}"]`);
const session = () => page.locator(".layer-modal").getAttribute("data-session");
const row = (menu, title) => menu.locator(`.entry[data-title="${title}"]`).first();

async function closeMenu() {
  await page.keyboard.press("Escape");
  await page.locator(".modal-menu").waitFor({ state: "detached", timeout: 10000 });
}

test("clicks on the open menu's own surface do nothing and go nowhere else", async () => {
  const menu = await openStatusMenu(page);
  const opened = await session();
  const drawn = await page.locator(".item").count();
  const box = await menu.boundingBox();
  // As on a Mac, the menu opens below the menu bar, never over its icons.
  const bar = await page.locator(".menubar").first().boundingBox();
  assert.ok(box.y >= bar.y + bar.height - 0.5, `menu at ${box.y}, bar ends at ${bar.y + bar.height}`);
  const profiles = await row(menu, "Profiles").boundingBox();
  const separator = await menu.locator(":scope > .separator").first().boundingBox();
  const targets = [
    ["a row that opens a submenu", profiles.x + profiles.width / 2, profiles.y + profiles.height / 2],
    ["a separator", separator.x + separator.width / 2, separator.y + separator.height / 2],
    ["the padding", box.x + 2, box.y + 2],
  ];
  for (const [what, x, y] of targets) {
    for (const button of ["left", "right"]) {
      await page.mouse.click(x, y, { button });
      await page.waitForTimeout(300);
      assert.equal(await page.locator(".modal-menu").count(), 1, `${what}, ${button}: one menu`);
      assert.equal(await session(), opened, `${what}, ${button}: the same menu session`);
      assert.equal(await page.locator(".item").count(), drawn, `${what}, ${button}: no toggle`);
      assert.equal(await item("DropSync").count(), 1, `${what}, ${button}: icons stay shown`);
    }
  }
  await closeMenu();
});

test("a submenu stays open while the pointer moves diagonally toward it", async () => {
  let menu = await openStatusMenu(page);
  const profiles = await row(menu, "Profiles").boundingBox();
  await page.mouse.move(profiles.x + profiles.width / 2, profiles.y + profiles.height / 2,
    { steps: 3 });
  const submenu = menu.locator('.entry[data-title="Profiles"] > .menu');
  await submenu.waitFor({ timeout: 5000 });
  const save = row(submenu, "Save Current as Profile");
  const target = await save.boundingBox();
  // The way there, from the far end of "Profiles", runs down across "Arrange Now" before it
  // reaches the submenu, as a hand moves.
  const left = await submenu.evaluate(e => e.classList.contains("opens-left"));
  const arrange = await row(menu, "Arrange Now").boundingBox();
  const from = { x: left ? profiles.x + profiles.width - 6 : profiles.x + 6,
    y: profiles.y + profiles.height / 2 };
  const via = { x: left ? arrange.x + 12 : arrange.x + arrange.width - 12,
    y: arrange.y + arrange.height / 2 };
  const to = { x: target.x + target.width / 2, y: target.y + target.height / 2 };
  await page.mouse.move(from.x, from.y, { steps: 3 });
  const crossed = new Set();
  for (const [a, b] of [[from, via], [via, to]]) {
    const steps = 8;
    for (let i = 1; i <= steps; i++) {
      const x = a.x + (b.x - a.x) * i / steps, y = a.y + (b.y - a.y) * i / steps;
      await page.mouse.move(x, y);
      const under = await page.evaluate(([px, py]) =>
        document.elementFromPoint(px, py)?.closest(".entry")?.dataset.title, [x, y]);
      if (under) crossed.add(under);
      await page.waitForTimeout(15);
    }
  }
  assert.ok(crossed.has("Arrange Now"), `the path crosses other rows (${[...crossed].join(", ")})`);
  assert.ok(await submenu.isVisible(), "the submenu is still open");
  await page.mouse.down();
  await page.mouse.up();
  await page.locator(".modal-menu").waitFor({ state: "detached", timeout: 10000 });
  // The choice was made: the saved profile is in the submenu next time.
  menu = await openStatusMenu(page);
  await row(menu, "Profiles").hover();
  await menu.locator('.entry[data-title="Profiles"] > .menu .entry.enabled')
    .filter({ hasNotText: "Save Current as Profile" }).first().waitFor({ timeout: 5000 });
  await closeMenu();
});

test("keys work in an open menu, and key equivalents read as on a Mac", async () => {
  let menu = await openStatusMenu(page);
  // The keys alone: the pointer rests outside the menu.
  const box = await menu.boundingBox();
  await page.mouse.move(box.x - 60, box.y + box.height + 60);
  assert.equal(await row(menu, "Quit Tovelin").locator(".key").innerText(), "⌘Q");
  const highlighted = () => menu.locator(":scope > .entry.highlighted").getAttribute("data-title");
  await page.keyboard.press("ArrowDown");
  const first = await highlighted();
  assert.ok(first, "a row is highlighted");
  await page.keyboard.press("ArrowDown");
  assert.notEqual(await highlighted(), first);
  await page.keyboard.press("ArrowUp");
  assert.equal(await highlighted(), first);
  // Type-to-select, then the submenu by the arrows.
  await page.keyboard.type("pro");
  assert.equal(await highlighted(), "Profiles");
  await page.keyboard.press("ArrowRight");
  const submenu = menu.locator('.entry[data-title="Profiles"] > .menu');
  assert.ok(await submenu.isVisible());
  assert.equal(await submenu.locator(".entry.highlighted").count(), 1);
  await page.keyboard.press("ArrowLeft");
  assert.ok(!(await submenu.isVisible()));
  await closeMenu();

  // Return chooses the highlighted row.
  menu = await openStatusMenu(page);
  await page.keyboard.type("arr");
  assert.equal(await highlighted(), "Arrange Now");
  await page.keyboard.press("Enter");
  await page.locator(".modal-menu").waitFor({ state: "detached", timeout: 10000 });
  await waitForLog(page, "Menu: Arrange Now");
});

test("another application's menu highlights the row under the pointer and closes on Escape", async () => {
  const icon = item("QuickNote");
  const at = await centre(icon);
  await page.mouse.click(at.x, at.y);
  const menu = page.locator(`.item-menu[data-item="${await icon.getAttribute("data-item-id")}"]`);
  await menu.waitFor({ timeout: 10000 });
  const settings = await menu.locator('.entry[data-title="Settings…"]').boundingBox();
  await page.mouse.move(settings.x + 10, settings.y + settings.height / 2, { steps: 3 });
  assert.deepEqual(await menu.locator(".entry.highlighted").allInnerTexts(), ["Settings…"]);
  await page.keyboard.press("Escape");
  await menu.waitFor({ state: "detached", timeout: 10000 });
});

test("a top-bar host's bar is drawn as the desktop has it, with its own items", async () => {
  const bar = page.locator(".window.bar-window");
  await bar.waitFor({ timeout: 5000 });
  assert.equal(await bar.evaluate(e => getComputedStyle(e).borderRadius), "0px");
  const box = await bar.boundingBox();
  const screen = await page.locator(".screen").first().boundingBox();
  assert.ok(Math.abs(box.width - screen.width) < 1, "it spans its screen");
  const items = page.locator('.item[data-zone="topBar"]');
  assert.equal(await items.count(), 2);
  for (const itemBox of await items.evaluateAll(es => es.map(e => e.getBoundingClientRect().toJSON()))) {
    assert.ok(itemBox.y >= box.y - 0.5 && itemBox.y + itemBox.height <= box.y + box.height + 0.5,
      `an item of the bar lies in it (${JSON.stringify(itemBox)})`);
  }
  // Its items stand over it, the bar over the menu bar.
  const z = async sel => Number(await page.locator(sel).first().evaluate(e => getComputedStyle(e.parentElement).zIndex));
  assert.ok(await z(".window.bar-window") > await z(".menubar"));
});
