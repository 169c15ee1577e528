// The page with the program as it first starts, on the smart defaults of a first launch: the
// first hide leaves only the icons right of the separator in the menu bar, a click on the main
// icon shows the others, and auto-rehide hides them again after five seconds.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { centre, openBrowser, startTovelin, stopTovelin, waitForLog } from "./helpers.mjs";

let tovelin;
let browser;
let page;

before(async () => {
  tovelin = await startTovelin();
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1900, height: 1000 } });
  await page.goto(tovelin.address);
});

after(async () => {
  await browser?.close();
  await stopTovelin(tovelin);
});

const item = title => page.locator(`.item[data-title="${title}"]`);
const mainIcon = () => page.locator('.item[data-ours="true"][data-autosave^="Tovelin_Main"]');

test("the first hide leaves the clock, Control Center and the main icon in the menu bar", async () => {
  await waitForLog(page, "Initial hide complete");
  await item("DropSync").waitFor({ state: "detached", timeout: 10000 });
  await mainIcon().waitFor({ timeout: 10000 });
  assert.equal(await item("Mon 1 Jan  09:41").count(), 1);
  // What the hide pushed off stays listed in the side panel.
  assert.match(await page.locator("#items").innerText(), /DropSync\s+DropSync\s+pushedOff/);
});

test("a click on the main icon shows the icons until auto-rehide hides them again", async () => {
  // The start-up check of the status items ends by putting the hidden state back (had the icons
  // been shown, by arming a short rehide of its own): a click before it would not last.
  await waitForLog(page, "Reapplied hidden state after healthy validation");
  const at = await centre(mainIcon());
  await page.mouse.click(at.x, at.y);
  await item("DropSync").waitFor({ timeout: 10000 });
  const shownAt = Date.now();
  // The pointer leaves the menu bar for the middle of the screen, outside the band below it
  // that holds auto-rehide back.
  await page.mouse.move(at.x - 600, at.y + 500, { steps: 4 });
  await item("DropSync").waitFor({ state: "detached", timeout: 15000 });
  const waited = Date.now() - shownAt;
  assert.ok(waited > 4000, `the icons were hidden again after ${waited} ms`);
});
