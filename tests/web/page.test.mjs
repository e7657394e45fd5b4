// The page in Debian's headless Chromium, served by the static server the
// README names, from 127.0.0.1 in the test's own network namespace: the
// banner byte for byte, then the box as the program's MessageBoxA shows it,
// what Chromium's accessibility tree makes of it, each way to dismiss it, and
// the page light and dark, wide and narrow. Every case also fails on a console
// error, an uncaught exception or a request beyond the page's three files.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";
import { chromium } from "playwright-core";

const SITE = process.env.VESK7_WEB_SITE;
const ARTIFACT_DIR = process.env.ARTIFACT_DIR ?? ".";
const BANNER = readFileSync(new URL("../banner.txt", import.meta.url), "latin1");
const PAGE_FILES = ["/", "/vesk7.js", "/vesk7.wasm"];
const RUNNING = "vesk7 is running.";
const EXITED = "vesk7 exited with status 0.";
// Waits long enough for a busy machine; a box that never comes fails here.
const WAIT = 30_000;

let server;
let origin;
let browser;

// python3 -m http.server on a port it picks, as the README has a user try it.
function serve(folder) {
    return new Promise((resolve, reject) => {
        server = spawn("/usr/bin/python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1",
                                            "--directory", folder, "0"],
                       { stdio: ["ignore", "pipe", "pipe"] });
        let said = "";
        const timer = setTimeout(() => reject(new Error(`no port from the server: ${said}`)), WAIT);
        server.stderr.on("data", chunk => { said += chunk; });  // its log of requests, for a failure
        server.stdout.on("data", chunk => {
            said += chunk;
            const port = /port (\d+)/.exec(said);
            if (port) {
                clearTimeout(timer);
                resolve(`http://127.0.0.1:${port[1]}`);
            }
        });
        server.on("exit", status => reject(new Error(`the server exited: ${status}: ${said}`)));
    });
}

before(async () => {
    assert.ok(SITE, "VESK7_WEB_SITE names no folder");
    origin = await serve(SITE);
    // Debian's Chromium, never one of the client's own; nothing reaches out.
    browser = await chromium.launch({
        executablePath: "/usr/bin/chromium",
        args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
});

after(async () => {
    await browser?.close();
    server?.kill();
});

// The page in a context of its own, once its box is open. `problems` collects
// what must never happen, for clean() to check at the end of the case.
async function open(options = {}) {
    const context = await browser.newContext(options);
    const page = await context.newPage();
    const problems = [];
    page.on("console", message => {
        if (message.type() === "error" || message.type() === "warning")
            problems.push(`console ${message.type()}: ${message.text()}`);
    });
    page.on("pageerror", error => problems.push(`uncaught: ${error.message}`));
    page.on("request", request => {
        const url = new URL(request.url());
        if (url.origin !== origin || !PAGE_FILES.includes(url.pathname))
            problems.push(`request beyond the page's files: ${request.url()}`);
    });
    await page.goto(origin + "/");
    const box = page.getByRole("dialog", { name: "Success" });
    await box.waitFor({ timeout: WAIT });
    return { context, page, box, problems };
}

async function clean({ context, problems }) {
    await context.close();
    assert.deepEqual(problems, []);
}

const status = page => page.getByRole("status").textContent();
const terminal = page => page.locator("pre").textContent();

test("the banner, byte for byte, then the box: modal, its caption, text and one OK with the focus",
     async () => {
    const opened = await open();
    const { page, box } = opened;
    assert.equal(await terminal(page), BANNER);
    assert.equal(await status(page), RUNNING);
    assert.equal(await box.evaluate(dialog => dialog.matches(":modal")), true);
    assert.equal(await box.getByRole("heading").textContent(), "Success");
    assert.equal(await box.locator("p").textContent(), "U R WINNER");
    const buttons = box.getByRole("button");
    assert.equal(await buttons.count(), 1);
    assert.equal(await buttons.textContent(), "OK");
    assert.equal(await buttons.evaluate(button => button === document.activeElement), true);
    await clean(opened);
});

// The nodes a screen reader is handed: not ignored, with role, name and description.
function readable(nodes) {
    return nodes.filter(node => !node.ignored).map(node => ({
        role: node.role?.value,
        name: node.name?.value ?? "",
        description: node.description?.value ?? "",
        ...Object.fromEntries((node.properties ?? []).map(p => [p.name, p.value.value])),
    }));
}

test("Chromium's accessibility tree: a modal dialog named Success, described by its text, " +
     "the focus on OK, the page behind it out of reach", async t => {
    const opened = await open();
    const cdp = await opened.context.newCDPSession(opened.page);
    const nodes = readable((await cdp.send("Accessibility.getFullAXTree")).nodes);
    for (const node of nodes.filter(node => ["dialog", "button"].includes(node.role)))
        t.diagnostic(JSON.stringify(node));
    const dialogs = nodes.filter(node => node.role === "dialog");
    assert.equal(dialogs.length, 1);
    assert.equal(dialogs[0].name, "Success");
    assert.equal(dialogs[0].description, "U R WINNER");
    assert.equal(dialogs[0].modal, true);
    const focused = nodes.filter(node => node.focused && node.role !== "RootWebArea");
    assert.deepEqual(focused.map(node => [node.role, node.name]), [["button", "OK"]]);
    // A modal box makes the rest of the page inert: the banner is not read meanwhile.
    assert.equal(nodes.some(node => node.name.includes("Now Game begin")), false);
    await clean(opened);
});

const DISMISSALS = {
    "Enter": page => page.keyboard.press("Enter"),
    "Space": page => page.keyboard.press("Space"),
    "Escape": page => page.keyboard.press("Escape"),
    "a click on OK": page => page.getByRole("button", { name: "OK" }).click(),
};

for (const [way, dismiss] of Object.entries(DISMISSALS)) {
    test(`${way} dismisses the box, and vesk7 then exits with status 0`, async t => {
        const opened = await open();
        const { page, box } = opened;
        assert.equal(await status(page), RUNNING);
        await dismiss(page);
        await box.waitFor({ state: "detached", timeout: WAIT });
        await page.getByRole("status").filter({ hasText: EXITED }).waitFor({ timeout: WAIT });
        t.diagnostic(`${way}: ${await status(page)}`);
        assert.equal(await terminal(page), BANNER);  // nothing written after the box
        await clean(opened);
    });
}

// Relative luminance of a computed CSS colour, 0 black to 1 white.
function luminance(color) {
    const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map(c => {
        const s = Number(c) / 255;
        return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

const LOOKS = [
    { scheme: "light", viewport: { width: 800, height: 600 }, dark: false },
    { scheme: "dark", viewport: { width: 360, height: 640 }, dark: true },
];

for (const { scheme, viewport, dark } of LOOKS) {
    test(`${scheme}, ${viewport.width}x${viewport.height}: the page follows the scheme, ` +
         "the 40 columns and the box fit", async () => {
        const opened = await open({ colorScheme: scheme, viewport });
        const { page, box } = opened;
        mkdirSync(ARTIFACT_DIR, { recursive: true });
        await page.screenshot({ path: join(ARTIFACT_DIR, `web-${scheme}.png`) });
        const background = selector => page.locator(selector)
            .evaluate(element => getComputedStyle(element).backgroundColor);
        for (const part of ["html", "pre", "dialog"])
            assert.equal(luminance(await background(part)) < 0.2, dark, `${part} in ${scheme}`);
        const pre = await page.locator("pre").evaluate(e => [e.scrollWidth, e.clientWidth]);
        assert.ok(pre[0] <= pre[1], `the banner scrolls: ${pre}`);
        const frame = await box.boundingBox();
        assert.ok(frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= viewport.width &&
                  frame.y + frame.height <= viewport.height, `the box leaves the screen: ${
                  JSON.stringify(frame)}`);
        await clean(opened);
    });
}

test("opened from disk, the page loads nothing and says how to serve it", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const requests = [];
    page.on("request", request => requests.push(request.url()));
    const file = pathToFileURL(join(SITE, "index.html")).href;
    await page.goto(file);
    const said = page.getByRole("status").filter({ hasText: "python3 -m http.server" });
    await said.waitFor({ timeout: WAIT });
    assert.match(await said.textContent(), /^vesk7 could not run: /);
    assert.deepEqual(requests, [file]);
    await context.close();
});
