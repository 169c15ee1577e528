// The settings window as a person uses it in the browser: every tab's texts are drawn inside
// their boxes and the window, without running into each other; a stepper's arrow changes the
// setting on disk; typed text lands in a field (Command-A replacing it); the wheel scrolls a page
// by what a notch is worth; the Accessibility pane the program opens lets its permission be
// switched off and on; the file panels say what they do.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { centre, iconsStayShown, openProgramPage, openStatusMenu, outDir, stopTovelin }
  from "./helpers.mjs";

let tovelin;
let browser;
let page;

const settingsWindow = () => page.locator(".window.ours").filter({ has: page.locator('.op.text', { hasText: /^Control$/ }) });
const drawnText = text => settingsWindow().locator(".op.text").filter({ hasText: new RegExp(`^${text}$`) }).first();
const settingsFile = () => JSON.parse(readFileSync(
  path.join(tovelin.folders[0], "Library/Application Support/Tovelin/settings.json"), "utf8"));

before(async () => {
  ({ tovelin, browser, page } = await openProgramPage({ settings: iconsStayShown }));
  const menu = await openStatusMenu(page);
  const entry = menu.locator(".entry", { hasText: "Settings" }).first();
  const at = await centre(entry);
  await page.mouse.click(at.x, at.y);
  await settingsWindow().waitFor({ timeout: 10000 });
});

after(async () => {
  await browser?.close();
  await stopTovelin(tovelin);
});

async function openTab(name) {
  const at = await centre(drawnText(name));
  await page.mouse.click(at.x, at.y);
  await page.waitForFunction(n => [...document.querySelectorAll(".window.ours .op.text")]
    .some(t => t.textContent === n && t.getBoundingClientRect().x > 300), name, { timeout: 10000 })
    .catch(() => {});
  await page.waitForTimeout(300);
}

/// Every drawn text of the window that a person can see: where its glyphs really are, and the box
/// the layout gave it.
async function textBoxes() {
  return settingsWindow().evaluate(win => {
    const bounds = win.getBoundingClientRect();
    const visible = (e, r) => {
      for (let p = e.parentElement; p && p !== win; p = p.parentElement) {
        if (!p.classList.contains("clip")) continue;
        const c = p.getBoundingClientRect();
        if (r.right <= c.left || r.left >= c.right || r.bottom <= c.top || r.top >= c.bottom) return false;
      }
      return true;
    };
    const out = [];
    for (const e of win.querySelectorAll(".op.text")) {
      if (!e.textContent.trim()) continue;
      const box = e.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(e);
      const ink = range.getBoundingClientRect();
      if (!visible(e, ink)) continue;
      out.push({ text: e.textContent, box: box.toJSON(), ink: ink.toJSON() });
    }
    return { bounds: bounds.toJSON(), texts: out };
  });
}

function overlaps(a, b) {
  const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
  const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
  return w > 1.5 && h > 2;
}

/// Scrolls the page under the pointer with the wheel until the drawn text stands inside the
/// window; answers it.
async function scrollIntoView(text) {
  const win = await settingsWindow().boundingBox();
  await page.mouse.move(win.x + win.width * 0.6, win.y + win.height * 0.5);
  for (let i = 0; i < 40; ++i) {
    const box = await drawnText(text).boundingBox().catch(() => null);
    if (box && box.y > win.y + 40 && box.y + box.height < win.y + win.height - 10)
      return drawnText(text);
    await page.mouse.wheel(0, 100);
    await page.waitForTimeout(100);
  }
  throw new Error(`"${text}" never came into view`);
}

const tabs = ["Control", "Rules", "Appearance", "Shortcuts", "Health", "About"];

test("every tab's texts fit their boxes and the window, and none runs into another", async () => {
  for (const tab of tabs) {
    await openTab(tab);
    await page.screenshot({ path: `${outDir}/settings-${tab.toLowerCase()}.png` });
    const { bounds, texts } = await textBoxes();
    assert.ok(texts.length > 3, `${tab}: texts drawn`);
    for (const t of texts) {
      assert.ok(t.ink.width <= t.box.width + 1.5,
        `${tab}: "${t.text}" is drawn ${t.ink.width.toFixed(1)} wide in a box of ${t.box.width.toFixed(1)}`);
      assert.ok(t.ink.left >= bounds.left - 1 && t.ink.right <= bounds.right + 1,
        `${tab}: "${t.text}" stays inside the window`);
      assert.ok(!/\S…$/.test(t.text) || t.text.length > 3, `${tab}: "${t.text}"`);
    }
    for (let i = 0; i < texts.length; ++i)
      for (let j = i + 1; j < texts.length; ++j)
        assert.ok(!overlaps(texts[i].ink, texts[j].ink),
          `${tab}: "${texts[i].text}" runs into "${texts[j].text}"`);
  }
});

test("a stepper's arrow changes the setting on disk", async () => {
  await openTab("Appearance");
  const stepper = settingsWindow().locator('.op[data-tag="stepper"]').first();
  await stepper.waitFor({ timeout: 5000 });
  const before = JSON.stringify(settingsFile());
  const box = await stepper.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height * 0.25);
  await page.waitForFunction(() => true);
  for (let i = 0; i < 50 && JSON.stringify(settingsFile()) === before; ++i)
    await page.waitForTimeout(100);
  assert.notEqual(JSON.stringify(settingsFile()), before, "the settings file changed");
});

test("typed text lands in the profile name field, Command-A replacing what it offered", async () => {
  await openTab("Control");
  const button = await scrollIntoView("Save as Profile…");
  const at = await centre(button);
  await page.mouse.click(at.x, at.y);
  await drawnText("Save Profile").waitFor({ timeout: 5000 });
  await page.keyboard.press("Meta+A");
  await page.keyboard.type("Work");
  await drawnText("Work").waitFor({ timeout: 5000 });
  await page.screenshot({ path: `${outDir}/settings-save-profile.png` });
  await page.keyboard.press("Enter");  // the alert's default button, Save
  await drawnText("Save Profile").waitFor({ state: "detached", timeout: 5000 });
  // The saved profiles list it by the name typed.
  await page.waitForFunction(() => [...document.querySelectorAll(".window.ours .op.text")]
    .some(t => t.textContent === "Work"), null, { timeout: 5000 });
  assert.equal(await drawnText("Profile 1").count(), 0);
});

test("the wheel scrolls a page by a notch's worth, and the Accessibility pane switches the permission", async () => {
  await openTab("Health");
  const first = await drawnText("Health").boundingBox();
  const row = () => drawnText("Accessibility Settings");
  const y0 = (await row().boundingBox()).y;
  const over = await settingsWindow().boundingBox();
  await page.mouse.move(over.x + over.width * 0.6, over.y + over.height * 0.6);
  await page.mouse.wheel(0, 100);  // one notch
  await page.waitForFunction(y => {
    const t = [...document.querySelectorAll(".window.ours .op.text")]
      .find(e => e.textContent === "Accessibility Settings");
    return t && t.getBoundingClientRect().y < y - 40;
  }, y0, { timeout: 5000 });
  assert.ok(first);
  for (let i = 0; i < 10; ++i) await page.mouse.wheel(0, 100);
  await page.waitForTimeout(500);
  const open = settingsWindow().locator(".op.text").filter({ hasText: /^Open$/ }).last();
  const at = await centre(open);
  await page.mouse.click(at.x, at.y);
  const pane = page.locator(".settings-pane");
  await pane.waitFor({ timeout: 5000 });
  await page.screenshot({ path: `${outDir}/accessibility-pane.png` });
  const toggle = pane.getByRole("switch", { name: "Tovelin" });
  assert.equal(await toggle.isChecked(), true);
  await toggle.click();
  await page.waitForFunction(() => document.querySelector(".settings-pane input")?.checked === false);
  await toggle.click();
  await page.waitForFunction(() => document.querySelector(".settings-pane input")?.checked === true);
  await pane.locator(".settings-pane-close").click();
  await pane.waitFor({ state: "detached", timeout: 5000 });
});

test("the export panel saves, the import panel waits for a file, each says it worked, and the log shows notices", async () => {
  await openTab("Control");
  await scrollIntoView("Export Settings...");
  let at = await centre(drawnText("Export Settings..."));
  await page.mouse.click(at.x, at.y);
  const panel = page.locator(".alert");
  await panel.waitFor({ timeout: 5000 });
  assert.deepEqual(await panel.locator("button").allInnerTexts(), ["Cancel", "Save"]);
  const saved = await panel.locator("input").inputValue();
  await panel.locator("button", { hasText: "Save" }).click();
  /// The confirmation an export or import ends with, put away with its one button.
  const confirmed = async title => {
    const alert = page.locator(".alert", { hasText: title });
    await alert.waitFor({ timeout: 5000 });
    assert.match(await alert.locator("p").innerText(), /“Tovelin-settings\.json”/);
    await alert.locator("button", { hasText: "OK" }).click();
    await alert.waitFor({ state: "detached", timeout: 5000 });
  };
  await confirmed("Settings Exported");
  at = await centre(drawnText("Import Settings..."));
  await page.mouse.click(at.x, at.y);
  await panel.waitFor({ timeout: 5000 });
  const open = panel.locator("button", { hasText: "Open" });
  assert.equal(await open.isDisabled(), true, "a folder alone is no file to open");
  await panel.locator("input").fill(saved);
  assert.equal(await open.isDisabled(), false);
  await open.click();
  // The preview of what the file brings, then its Import.
  await drawnText("Import").waitFor({ timeout: 5000 });
  at = await centre(drawnText("Import"));
  await page.mouse.click(at.x, at.y);
  await confirmed("Settings Imported");

  // A page opened afresh shows the log from notices up.
  const other = await browser.newPage();
  await other.goto(tovelin.address);
  assert.equal(await other.locator("#log-level").inputValue(), "default");
  await other.close();
});
