// The browse window on the display page: Option-click on the main icon opens the Icon Panel, a
// window of the program drawn on the page under the menu bar, and a second Option-click closes it.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import {
  centre, openProgramPage, stopTovelin, waitForLog,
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

const mainIcon = () => page.locator('.item[data-ours="true"][data-autosave^="Tovelin_Main"]');
const iconPanel = () => page.locator('.window[data-title="Icon Panel"]');

async function optionClick(locator) {
  const at = await centre(locator);
  await page.keyboard.down("Alt");
  await page.mouse.click(at.x, at.y);
  await page.keyboard.up("Alt");
}

test("Option-click on the main icon opens the Icon Panel under the menu bar", async () => {
  await mainIcon().waitFor({ timeout: 5000 });
  await optionClick(mainIcon());
  await iconPanel().waitFor({ timeout: 10000 });
  await waitForLog(page, "show requested mode=findIcon");
  const panel = await iconPanel().boundingBox();
  const screen = await page.locator(".screen").first().boundingBox();
  const bar = await mainIcon().boundingBox();
  // Centred on the screen, its top edge below the menu bar.
  assert.ok(Math.abs(panel.x + panel.width / 2 - (screen.x + screen.width / 2)) < 2,
    `panel ${JSON.stringify(panel)} on screen ${JSON.stringify(screen)}`);
  assert.ok(panel.y > bar.y + bar.height, "the panel stands below the menu bar");
  assert.match(await iconPanel().innerText(), /Icon Panel/);
});

test("a second Option-click closes it", async () => {
  await optionClick(mainIcon());
  await iconPanel().waitFor({ state: "detached", timeout: 10000 });
});
