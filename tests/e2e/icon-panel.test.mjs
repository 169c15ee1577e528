// The Icon Panel on the display page, as a person uses it: Option-click on the main icon opens it
// with the hidden icons drawn as tiles with their applications' images and names; typing filters
// them; a tile dragged onto the Visible tab brings its icon into the visible menu bar; a click on a
// hidden icon's tile opens that application's menu in the menu bar. A screenshot of the panel is
// kept in the test output folder.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import {
  centre, menuBarSettled, openProgramPage, outDir, overlappingTexts, stopTovelin, waitForLog,
} from "./helpers.mjs";

let tovelin;
let browser;
let page;

const mainIcon = () => page.locator('.item[data-ours="true"][data-autosave^="Tovelin_Main"]');
const item = title => page.locator(`.item[data-title="${title}"]`);
const iconPanel = () => page.locator('.window[data-title="Icon Panel"]');
/// A text the panel draws, matched whole.
const drawn = text => iconPanel().locator(".op.text").filter({ hasText: new RegExp(`^${text}$`) });
const footer = () => iconPanel().locator(".op.text").filter({ hasText: /^\d+ (hidden|visible|always hidden|icons)$/ });

/// The names the grid shows, each with whether an image is drawn in the square above it.
async function tiles() {
  return iconPanel().evaluate(panel => {
    const box = e => e.getBoundingClientRect();
    const images = [...panel.querySelectorAll(".op.image img")].map(box);
    const texts = [...panel.querySelectorAll(".op.text")];
    // The grid's names stand below the group tabs and the filter field under them.
    const top = Math.max(...texts.filter(t => t.textContent === "+ Custom")
      .map(t => box(t).bottom + 35));
    const bottom = Math.min(...texts.filter(t => /^\d+ \w+/.test(t.textContent)).map(t => box(t).top));
    return texts.filter(t => box(t).top > top && box(t).bottom < bottom).map(t => {
      const r = box(t);
      const centre = (r.left + r.right) / 2;
      const image = images.some(i => Math.abs((i.left + i.right) / 2 - centre) < 4 &&
        i.bottom <= r.top + 1 && r.top - i.bottom < 24);
      return { name: t.textContent, image };
    });
  });
}

/// A click where the element is drawn: the page's stage takes the pointer, as the screen does.
async function clickAt(locator) {
  const at = await centre(locator);
  await page.mouse.click(at.x, at.y);
}

async function optionClick(locator) {
  const at = await centre(locator);
  await page.keyboard.down("Alt");
  await page.mouse.click(at.x, at.y);
  await page.keyboard.up("Alt");
}

before(async () => {
  ({ tovelin, browser, page } = await openProgramPage());
  // The person hides the icons left of the separator first.
  await clickAt(mainIcon());
  await item("DropSync").waitFor({ state: "detached", timeout: 10000 });
  await menuBarSettled(page);
});

after(async () => {
  await browser?.close();
  await stopTovelin(tovelin);
});

test("Option-click opens the Icon Panel with the hidden icons drawn with their images", async () => {
  await optionClick(mainIcon());
  await iconPanel().waitFor({ timeout: 10000 });
  // Opening the panel switched the Always Hidden section on, and its new separator took no icon
  // along: its tab is empty, and every hidden icon stands on the Hidden tab.
  const tab = async name => {
    await clickAt(drawn(name));
    await footer().filter({ hasText: new RegExp(`^\\d+ ${name.toLowerCase()}$`) })
      .waitFor({ timeout: 10000 });
    const count = Number((await footer().innerText()).split(" ")[0]);
    const shown = await tiles();
    // The grid scrolls when its rows do not fit: the tiles drawn are the first of them (a badge
    // under a name is not a tile of its own).
    const names = shown.filter(t => !/^\d+$/.test(t.name));
    assert.ok(names.length >= 1 && names.length <= count, `${count}: ${JSON.stringify(shown)}`);
    return shown;
  };
  await clickAt(drawn("Always Hidden"));
  await drawn("0 always hidden").waitFor({ timeout: 10000 });
  await drawn("Nothing is in the always-hidden zone.").waitFor({ timeout: 10000 });
  const shown = await tab("Hidden");
  for (const name of ["DropSync", "QuickNote", "SafeTunnel"]) {
    const tile = shown.find(t => t.name === name);
    assert.ok(tile, `${name} among ${JSON.stringify(shown)}`);
    assert.ok(tile.image, `${name} is drawn with its image`);
  }
  // Two icons of one application with one name are told apart by their badges.
  assert.equal(shown.filter(t => t.name === "StatMon").length, 2);
  await iconPanel().screenshot({ path: path.join(outDir, "icon-panel.png") });
});

test("typing filters the tiles by name", async () => {
  // The filter field takes the keyboard focus a moment after the panel opens: the person types
  // once its insertion point shows.
  await iconPanel().locator('.op[data-tag="insertion-point"]')
    .waitFor({ state: "attached", timeout: 10000 });
  const whole = (await tiles()).length;
  const count = await footer().innerText();
  await page.keyboard.type("drop", { delay: 30 });
  await drawn("1 hidden").waitFor({ timeout: 10000 });
  assert.deepEqual((await tiles()).map(t => t.name), ["DropSync"]);
  await page.keyboard.type("zz");
  await drawn("No matches for dropzz").waitFor({ timeout: 10000 });
  for (let i = 0; i < 6; i++) await page.keyboard.press("Backspace");
  // The field empties one key at a time: "drop" on the way shows its one tile again, so the test
  // waits for the whole count, not only for "No matches" to go.
  await footer().filter({ hasText: new RegExp(`^${count}$`) }).waitFor({ timeout: 10000 });
  assert.equal((await tiles()).length, whole);
});

test("no text of the panel runs into another, on any tab", async () => {
  for (const tab of ["Visible", "Always Hidden", "Hidden"]) {
    await clickAt(drawn(tab));
    await footer().filter({ hasText: new RegExp(`^\\d+ ${tab.toLowerCase()}$`) })
      .waitFor({ timeout: 10000 });
    assert.deepEqual(await overlappingTexts(iconPanel()), [], tab);
  }
});

/// The group tabs' scrolling row as drawn: its visible area, the right edge of its last tab's
/// text, and where "+ Custom" (which stands after the row) is.
async function groupRow() {
  return iconPanel().evaluate(panel => {
    const custom = [...panel.querySelectorAll(".op.text")].find(t => t.textContent === "+ Custom");
    const at = custom.getBoundingClientRect();
    const middle = (at.top + at.bottom) / 2;
    const clip = [...panel.querySelectorAll(".clip")].find(c => {
      const r = c.getBoundingClientRect();
      return r.top < middle && r.bottom > middle && r.right <= at.left;
    });
    const ink = e => {
      const range = document.createRange();
      range.selectNodeContents(e);
      return range.getBoundingClientRect();
    };
    const texts = [...clip.querySelectorAll(".op.text")].map(ink);
    const row = clip.getBoundingClientRect();
    return {
      left: row.left, right: row.right, lastRight: Math.max(...texts.map(r => r.right)),
      custom: at.left,
    };
  });
}

test("the group tabs' row scrolls to its last tab while + Custom stays put", async () => {
  // On the Hidden tab the categories of the hidden icons need more room than the panel's width.
  const before = await groupRow();
  assert.ok(before.lastRight > before.right + 10, JSON.stringify(before));
  await page.mouse.move(before.left + 40, (await centre(drawn("\\+ Custom"))).y);
  // A sideways swipe (or Shift with the wheel) of more than the row needs: it stops at its end.
  await page.mouse.wheel(1000, 0);
  let after = before;
  for (let i = 0; i < 50 && after.lastRight > after.right; i++) {
    await page.waitForTimeout(100);
    after = await groupRow();
  }
  assert.ok(after.lastRight <= after.right, JSON.stringify(after));
  assert.equal(after.custom, before.custom);
  assert.deepEqual(await overlappingTexts(iconPanel()), []);
});

test("a tile's tooltip shows when the pointer rests on it and leaves with the pointer", async () => {
  const tooltip = page.locator(".tooltip");
  const at = await centre(drawn("DropSync"));
  await page.mouse.move(at.x, at.y - 20);
  await tooltip.filter({ hasText: /^DropSync$/ }).waitFor({ timeout: 5000 });
  // Onto the footer's count, which has no tooltip: it is gone.
  const off = await centre(footer());
  await page.mouse.move(off.x, off.y);
  await tooltip.waitFor({ state: "detached", timeout: 5000 });
});

test("a tile dragged onto the Visible tab brings its icon into the visible menu bar", async () => {
  const from = await centre(drawn("QuickNote"));
  const to = await centre(drawn("Visible"));
  await page.mouse.move(from.x, from.y - 20);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 16 });
  await page.mouse.up();
  await waitForLog(page, "moveIcon task started");
  // The move ends with the icons hidden again, and QuickNote drawn in the menu bar among them.
  await item("QuickNote").waitFor({ timeout: 20000 });
  await waitForLog(page, "Restoring hidden state after move attempt");
  await menuBarSettled(page);
  await page.waitForTimeout(500);
  assert.equal(await item("QuickNote").count(), 1);
  assert.equal(await item("DropSync").count(), 0);
  // The panel read the menu bar again: QuickNote left the Hidden tab.
  await page.waitForFunction(() => ![...document.querySelectorAll(
    '.window[data-title="Icon Panel"] .op.text')].some(t => t.textContent === "QuickNote"), null,
  { timeout: 20000 });
});

test("a click on a hidden icon's tile opens that application's menu in the menu bar", async () => {
  // The move into Visible may have found the lane crowded: the hint it shows floats over the
  // grid's bottom rows, and the person puts it away first (it may come up a moment late).
  const hint = drawn("The menu bar is getting crowded\\.");
  if (await hint.waitFor({ timeout: 3000 }).then(() => true, () => false)) {
    await clickAt(drawn("OK"));
    await hint.waitFor({ state: "detached", timeout: 5000 });
  }
  await clickAt(drawn("DropSync"));
  const menu = page.locator(".item-menu");
  await menu.waitFor({ timeout: 20000 });
  assert.deepEqual(await menu.locator(".entry").allInnerTexts(), ["Open", "Settings…", "Quit"]);
  // It is DropSync's menu, under DropSync's icon, which the click brought on screen.
  const icon = item("DropSync");
  assert.equal(await menu.getAttribute("data-item"), await icon.getAttribute("data-item-id"));
});
