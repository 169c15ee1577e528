// A person's arrangement survives a relaunch of the program, as a new user lives it on the page:
// from a clean home, onboarding finished, the hidden icons shown, Weatherly Command-dragged into
// Visible, the Icon Panel opened (which switches the Always Hidden section on) and closed, then
// the program stopped with SIGTERM and started again — which starts the whole simulated Mac
// again, every other application's icon included. Every icon stands in the section it stood in
// before, and no Hidden or Always Hidden icon is in sight while the icons are hidden. The
// sections are the desktop's own (the page's state), not the program's.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import {
  centre, commandDrag, menuBarSettled, openBrowser, startTovelin, stopTovelin, waitForLog,
} from "./helpers.mjs";

let tovelin;
let browser;

after(async () => {
  await browser?.close();
  await stopTovelin(tovelin);
});

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

/// The desktop as the page's state reads it.
async function desktopState(page) {
  const answer = await page.evaluate(async address => (await fetch(address + "state")).json(),
    tovelin.address);
  return answer.state;
}

const rightEnd = item => item.frame[0] + item.frame[2];

/// Each other application's icon by its owner and title, with its section: right of our
/// separator Visible, between it and the always-hidden separator Hidden, beyond that Always
/// Hidden (read off the right ends, which a hiding separator's length does not move); and
/// whether it is in sight.
function sections(state) {
  const bar = state.items.filter(i => i.zone !== "topBar" && !i.fixed);
  const ours = name => bar.find(i => i.ours && (i.autosaveName ?? "").startsWith(name));
  const separator = ours("Tovelin_Separator");
  const alwaysHidden = ours("Tovelin_AlwaysHiddenSeparator");
  assert.ok(separator, "our separator is in the menu bar");
  const icons = {};
  for (const icon of bar.filter(i => !i.ours)) {
    const x = rightEnd(icon);
    const section = x > rightEnd(separator) ? "Visible"
      : !alwaysHidden || x > rightEnd(alwaysHidden) ? "Hidden" : "Always Hidden";
    icons[`${icon.ownerName} ${icon.title || icon.description}`] =
      { section, inSight: icon.zone === "onScreen" };
  }
  return { icons, hidden: separator.frame[2] > 1000 };
}

/// Waits until the state's sections answer `done` (read every half second).
async function waitForSections(page, done, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const now = sections(await desktopState(page));
    if (done(now)) return now;
    if (Date.now() > end) throw new Error(`sections never matched: ${JSON.stringify(now)}`);
    await sleep(500);
  }
}

async function clickAt(page, locator) {
  const at = await centre(locator);
  await page.mouse.click(at.x, at.y);
}

test("a relaunch puts every icon back in the section the person left it in", async () => {
  tovelin = await startTovelin();
  browser = await openBrowser();
  let page = await browser.newPage({ viewport: { width: 1900, height: 1000 } });
  await page.goto(tovelin.address);
  await waitForLog(page, "Initial hide complete");
  // Onboarding, page by page, to its end.
  const onward = () => page.locator(".window .op.text").filter({ hasText: /^(Next|Get Started)$/ });
  for (let pageShown = 0; pageShown < 8 && await onward().count() > 0; ++pageShown) {
    await clickAt(page, onward().last());
    await sleep(800);
  }
  assert.equal(await onward().count(), 0, "onboarding ended");

  const mainIcon = page.locator('.item[data-ours="true"][data-autosave^="Tovelin_Main"]');
  const separator = page.locator('.item[data-ours="true"][data-autosave^="Tovelin_Separator"]');
  await clickAt(page, mainIcon);
  await waitForSections(page, s => !s.hidden);
  await menuBarSettled(page);
  const weatherly = page.locator('.item[data-title="12°"]');
  const box = await separator.boundingBox();
  await commandDrag(page, await centre(weatherly), { x: box.x + box.width + 3, y: box.y + box.height / 2 });
  await waitForSections(page, s => s.icons["Weatherly 12°"]?.section === "Visible");
  await menuBarSettled(page);

  // The Icon Panel, opened with Option and closed with Escape, hides the icons again; the Always
  // Hidden section it switched on took no icon along.
  const beforePanel = sections(await desktopState(page));
  const at = await centre(mainIcon);
  await page.keyboard.down("Alt");
  await page.mouse.click(at.x, at.y);
  await page.keyboard.up("Alt");
  await page.locator('.window[data-title="Icon Panel"]').waitFor({ timeout: 10000 });
  await page.keyboard.press("Escape");
  const arranged = await waitForSections(page, s => s.hidden);
  await menuBarSettled(page);
  const before = sections(await desktopState(page));
  const carried = Object.entries(beforePanel.icons)
    .filter(([name, icon]) => before.icons[name]?.section !== icon.section)
    .map(([name, icon]) => `${name}: ${icon.section} → ${before.icons[name]?.section}`);
  assert.deepEqual(carried, [], `the Icon Panel's new section took no icon: ${JSON.stringify(arranged)}`);
  await page.close();

  // SIGTERM, then a start on the same home: the simulated Mac starts again with it.
  const gone = new Promise(resolve => tovelin.child.once("exit", resolve));
  tovelin.child.kill("SIGTERM");
  await gone;
  tovelin = await startTovelin([], { again: tovelin });
  page = await browser.newPage({ viewport: { width: 1900, height: 1000 } });
  await page.goto(tovelin.address);
  await waitForLog(page, "Reapplied hidden state after healthy validation", 30000);
  await menuBarSettled(page);
  // Watched for a while: a later check must not move anything either.
  for (let look = 0; look < 8; ++look) {
    const after = sections(await desktopState(page));
    const moved = Object.entries(before.icons)
      .filter(([name, icon]) => after.icons[name]?.section !== icon.section)
      .map(([name, icon]) => `${name}: ${icon.section} → ${after.icons[name]?.section}`);
    assert.deepEqual(moved, [], "every icon stays in its section");
    const flashed = after.hidden ? Object.entries(after.icons)
      .filter(([, icon]) => icon.section !== "Visible" && icon.inSight).map(([name]) => name) : [];
    assert.deepEqual(flashed, [], "no hidden icon is in sight while the icons are hidden");
    await sleep(1000);
  }
});
