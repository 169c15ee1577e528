// The page with the reveal gestures and the global shortcuts on: the pointer resting at the top
// of the screen reveals the hidden icons and leaving the menu bar hides them again; the toggle
// shortcut typed on the page shows and hides them, whichever application is in front.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { menuBarSettled, openHiddenProgramPage, outDir, stopTovelin, waitForLog }
  from "./helpers.mjs";

let tovelin;
let browser;
let page;

before(async () => {
  ({ tovelin, browser, page } = await openHiddenProgramPage({
    settings: {
      hasCompletedOnboarding: true, hasCompletedHealthWizard: true,
      showOnHover: true, showOnScroll: true, hoverDelay: 1, autoRehide: true, rehideDelay: 2,
    },
    // A later launch: the first one since the passive reveals went off by default switches
    // hover off once.
    defaults: { Tovelin_PassiveRevealDefaultsMigration_v1: true },
  }));
});

after(async () => {
  await browser?.close();
  await stopTovelin(tovelin);
});

const item = title => page.locator(`.item[data-title="${title}"]`);

/// A point of the desktop's screen (the default laptop's, 1512 points wide) on the page, `below`
/// points under its top edge, at `across` (0 to 1) of its width.
async function screenPoint(across, below) {
  const box = await page.locator(".screen").first().boundingBox();
  if (!box) throw new Error("no screen drawn");
  return { x: box.x + box.width * across, y: box.y + below * (box.width / 1512) };
}

test("the pointer resting at the top of the screen reveals the icons, leaving hides them", async () => {
  await item("DropSync").waitFor({ state: "detached", timeout: 10000 });
  const top = await screenPoint(0.2, 6);
  await page.mouse.move(top.x, top.y, { steps: 5 });
  await item("DropSync").waitFor({ timeout: 10000 });
  await menuBarSettled(page);
  await page.screenshot({ path: `${outDir}/gesture-hover-revealed.png` });
  // More than 200 points below the top: the pointer left, and auto-rehide follows.
  const away = await screenPoint(0.4, 500);
  await page.mouse.move(away.x, away.y, { steps: 5 });
  await item("DropSync").waitFor({ state: "detached", timeout: 10000 });
});

test("the toggle shortcut typed on the page shows and hides the icons", async () => {
  const away = await screenPoint(0.4, 500);
  await page.mouse.click(away.x, away.y);  // the desktop has the keyboard
  assert.equal(await item("DropSync").count(), 0);
  await page.keyboard.press("Meta+Backslash");
  await item("DropSync").waitFor({ timeout: 10000 });
  await waitForLog(page, "Hotkey: toggleHiddenItems");
  await menuBarSettled(page);
  await page.keyboard.press("Meta+Backslash");
  await item("DropSync").waitFor({ state: "detached", timeout: 10000 });
});

test("one notch of the wheel over the menu bar reveals the icons", async () => {
  const away = await screenPoint(0.4, 500);
  await page.mouse.move(away.x, away.y, { steps: 3 });
  await item("DropSync").waitFor({ state: "detached", timeout: 10000 });
  // A person's notch is 100 pixels: the gesture sees it as one scroll past its threshold.
  const top = await screenPoint(0.3, 6);
  await page.mouse.move(top.x, top.y);
  await page.mouse.wheel(0, -100);
  await waitForLog(page, "Scroll dwell started in menu bar: up");
  await item("DropSync").waitFor({ timeout: 10000 });
});
