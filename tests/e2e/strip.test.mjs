// The second menu bar on the page: with it on (and a click on the main icon opening it), the
// strip of rows stands right under the menu bar, and a tile dragged from its Hidden row onto its
// Visible row moves that icon into the visible part of the menu bar, where it stays when the
// others hide again. (The row's right-most tile is the hidden icon next to the separator, the
// battery: the left-most ones stand under the camera housing once every icon shows, where no
// Command-drag can pick them up.)
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import {
  centre, menuBarSettled, openHiddenProgramPage, outDir, overlappingTexts, stopTovelin, waitForLog,
} from "./helpers.mjs";

let tovelin;
let browser;
let page;

before(async () => {
  ({ tovelin, browser, page } = await openHiddenProgramPage({
    settings: {
      hasCompletedOnboarding: true, hasCompletedHealthWizard: true,
      useSecondMenuBar: true, leftClickOpensBrowseIcons: true,
    },
  }));
  await menuBarSettled(page);
});

after(async () => {
  await browser?.close();
  await stopTovelin(tovelin);
});

const item = title => page.locator(`.item[data-title="${title}"]`);
const battery = () => page.locator('.item[data-identifier="com.apple.menuextra.battery"]');
const mainIcon = () => page.locator('.item[data-ours="true"][data-autosave^="Tovelin_Main"]');
const strip = () => page.locator(".window.ours").first();

/// The box of the strip's text `text` (the last one when several say it: the row label comes
/// after the chip of the same name).
async function label(text) {
  const boxes = [];
  for (const e of await strip().locator(".op.text").all()) {
    if ((await e.innerText()) === text) boxes.push(await e.boundingBox());
  }
  if (!boxes.length) throw new Error(`no "${text}" in the strip`);
  return boxes[boxes.length - 1];
}

test("a click on the main icon shows the strip right under the menu bar", async () => {
  await mainIcon().waitFor({ timeout: 5000 });
  await item("DayPeek").waitFor({ state: "detached", timeout: 10000 });
  assert.equal(await battery().count(), 0);
  const at = await centre(mainIcon());
  await page.mouse.click(at.x, at.y);
  await strip().waitFor({ timeout: 10000 });
  await waitForLog(page, "secondMenuBar refresh forced=");
  await waitForLog(page, "secondMenuBar relayout pass=2");
  const box = await strip().boundingBox();
  const bar = await mainIcon().boundingBox();
  const screen = await page.locator(".screen").first().boundingBox();
  const scale = screen.width / 1512;
  // Its top a few points below the menu bar, its right edge at the main icon's.
  assert.ok(box.y >= bar.y + bar.height && box.y <= bar.y + bar.height + 20 * scale,
    `strip ${JSON.stringify(box)} under ${JSON.stringify(bar)}`);
  assert.ok(Math.abs(box.x + box.width - (bar.x + bar.width)) < 4 * scale,
    `strip ${JSON.stringify(box)} ends at the main icon ${JSON.stringify(bar)}`);
  for (const text of ["Visible", "Hidden", "Search"]) await label(text);
  // Its chips, row labels, counts and names each stand clear of their neighbours.
  assert.deepEqual(await overlappingTexts(strip()), []);
  await page.waitForTimeout(300);
  await page.screenshot({
    path: `${outDir}/second-menu-bar.png`,
    clip: { x: box.x - 20, y: Math.max(0, bar.y - 4), width: box.width + 40, height: box.height + 60 },
  });
});

test("a tile dragged from the Hidden row onto the Visible row moves the icon into the menu bar",
  async () => {
    const hidden = await label("Hidden");
    // The rows' counts.
    const before = await page.evaluate(() => {
      const texts = [...document.querySelectorAll(".window.ours .op.text")].map(e => e.textContent);
      const count = title => Number(texts[texts.lastIndexOf(title) + 1]);
      return [count("Visible"), count("Hidden")];
    });
    const visible = await label("Visible");
    // The Hidden row's last tile: the hidden icon right next to the separator.
    let last = null;
    for (const e of await strip().locator(".op.image, .op.symbol").all()) {
      const b = await e.boundingBox();
      if (b && b.y > hidden.y + hidden.height && b.y < hidden.y + hidden.height + 40 &&
          (!last || b.x > last.x)) last = b;
    }
    assert.ok(last, "the Hidden row shows a tile");
    const from = { x: last.x + last.width / 2, y: last.y + last.height / 2 };
    const box = await strip().boundingBox();
    // The Visible row's free part, right of its tiles.
    const to = { x: box.x + box.width * 0.7, y: visible.y + visible.height + 14 };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 12 });
    await page.mouse.up();
    await waitForLog(page, "hiddenToVisible|moveIcon", 10000);
    // The move shows every icon for its drag and hides them again; the battery stays.
    await waitForLog(page, "Restoring hidden state after move attempt", 20000);
    await item("DropSync").waitFor({ state: "detached", timeout: 30000 });
    await menuBarSettled(page);
    assert.equal(await battery().count(), 1);
    assert.equal(await page.locator('.item[data-identifier="com.apple.menuextra.wifi"]').count(), 0);
    // The strip lists it in the Visible row now.
    await page.waitForFunction(([v, h]) => {
      const texts = [...document.querySelectorAll(".window.ours .op.text")].map(e => e.textContent);
      const count = title => Number(texts[texts.lastIndexOf(title) + 1]);
      return count("Visible") === v + 1 && count("Hidden") === h - 1;
    }, before, { timeout: 10000 });
    await page.screenshot({ path: `${outDir}/second-menu-bar-after-move.png` });
  });
