// The page with a crowded desktop: 60 applications with 150 status items on two screens. It
// opens, draws what fits, lists every item in the side panel and keeps up with a Command-drag.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import {
  centre, commandDrag, iconsStayShown, openBrowser, outDir, startTovelin, stopTovelin,
  waitForLog,
} from "./helpers.mjs";

function crowdedScenario() {
  const applications = [];
  const menuBar = [];
  for (let a = 0; a < 60; a++) {
    const id = `com.example.crowd${a}`;
    applications.push({ id, name: `Crowd${a}`, bundleIdentifier: id, pid: 1000 + a });
    const icons = a < 30 ? 3 : 2;  // 30 × 3 + 30 × 2 = 150
    for (let i = 0; i < icons; i++) {
      menuBar.push({ owner: id, identifier: `${id}.item${i}`, title: `C${a}.${i}`, width: 22 + (a % 4) * 4 });
    }
  }
  return {
    name: "crowded",
    screens: [
      { displayID: 1, frame: [0, 0, 1512, 982], scale: 2, builtIn: true, cameraHousing: { x: 662, width: 188 } },
      { displayID: 2, frame: [1512, 0, 1920, 1080], scale: 1 },
    ],
    applications,
    menuBar,
  };
}

let tovelin;
let browser;
let page;
let scenarioFolder;

before(async () => {
  scenarioFolder = mkdtempSync(path.join(os.tmpdir(), "tovelin-e2e-"));
  const file = path.join(scenarioFolder, "crowded.json");
  writeFileSync(file, JSON.stringify(crowdedScenario()));
  tovelin = await startTovelin(["--desktop", file], { settings: iconsStayShown });
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1900, height: 1000 } });
  await page.goto(tovelin.address);
  await page.waitForSelector(".item[data-item-id]");
  await waitForLog(page, "Skipping initial hide: auto-rehide disabled", 60000);
});

after(async () => {
  await browser?.close();
  await stopTovelin(tovelin);
  if (scenarioFolder) rmSync(scenarioFolder, { recursive: true, force: true });
});

test("every one of 150 items is listed and those that fit are drawn", async () => {
  await page.waitForFunction(() => document.querySelectorAll("#items tbody tr").length >= 150);
  const drawn = await page.locator(".item").count();
  assert.ok(drawn > 20 && drawn < 150, `${drawn} items drawn`);
  assert.match(await page.locator("#items").innerText(), /pushedOff/);
  assert.equal(await page.locator(".screen").count(), 2);
});

test("a Command-drag in the crowd moves the icon and the page keeps up", async () => {
  const titles = await page.locator(".item").evaluateAll(es =>
    es.map(e => ({ title: e.dataset.title, x: e.getBoundingClientRect().x }))
      .filter(e => e.title.startsWith("C") && e.x > 40).sort((a, b) => a.x - b.x));
  const left = titles[0].title;
  const right = titles[titles.length - 1].title;
  // The right-most icon goes to the left of the left-most one (right of it is the next screen).
  const from = await centre(page.locator(`.item[data-title="${right}"]`));
  const to = await centre(page.locator(`.item[data-title="${left}"]`));
  const started = Date.now();
  await commandDrag(page, from, { x: to.x - 4, y: to.y });
  await page.waitForFunction(([l, r]) => {
    const x = t => document.querySelector(`.item[data-title="${t}"]`)?.getBoundingClientRect().x;
    return x(r) < x(l);
  }, [left, right], { timeout: 10000 });
  assert.ok(Date.now() - started < 5000, "the move shows within five seconds");
  await page.screenshot({ path: path.join(outDir, "crowded.png") });
});
