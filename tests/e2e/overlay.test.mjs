// The menu-bar appearance overlay as a person sees it on the page: a tint with a bottom border over
// the menu bar, drawn under the status items, and clicks on an icon still open its menu.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { centre, iconsStayShown, openProgramPage, stopTovelin } from "./helpers.mjs";

let tovelin;
let browser;
let page;

before(async () => {
  ({ tovelin, browser, page } = await openProgramPage({
    settings: {
      ...iconsStayShown,
      menuBarAppearance: { isEnabled: true, hasBorder: true, borderColor: "#FF0000" },
    },
  }));
});

after(async () => {
  await browser?.close();
  await stopTovelin(tovelin);
});

test("the overlay lies over the menu bar under the icons, which still take their clicks", async () => {
  const overlay = page.locator(".layer-barWindows .window.ours");
  await overlay.waitFor({ timeout: 10000 });
  const bar = await page.locator(".menubar").first().boundingBox();
  const box = await overlay.boundingBox();
  assert.ok(Math.abs(box.x - bar.x) < 1 && Math.abs(box.y - bar.y) < 1 &&
    Math.abs(box.width - bar.width) < 1 && Math.abs(box.height - bar.height) < 1,
    `overlay at ${JSON.stringify(box)}, menu bar at ${JSON.stringify(bar)}`);
  // The icons' layer stands above the overlay's.
  const z = name => page.locator(`.layer-${name}`).evaluate(e => Number(getComputedStyle(e).zIndex));
  assert.ok(await z("items") > await z("barWindows"));

  const icon = page.locator('.item[data-title="QuickNote"]');
  const at = await centre(icon);
  await page.mouse.click(at.x, at.y);
  const menu = page.locator(`.item-menu[data-item="${await icon.getAttribute("data-item-id")}"]`);
  await menu.waitFor({ timeout: 10000 });
  await page.mouse.click(at.x - 300, at.y + 300);
  await menu.waitFor({ state: "detached", timeout: 10000 });
});
