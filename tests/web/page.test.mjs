// The page in a headless browser, Debian's Chromium or Firefox ESR (VESK7_BROWSER
// names it: chromium, the default, or firefox), served by the static server
// the README names, from 127.0.0.1 in the test's own network namespace: the
// banner byte for byte, then the box as the program's MessageBoxA shows it,
// each way to dismiss it, the keyboard kept on OK whatever is clicked, the
// page light and dark, wide, narrow and zoomed, its loading, its dead ends and
// its Content-Security-Policy. Every case also fails on a console error or
// warning, an uncaught exception or a request beyond the page's three files.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createWriteStream, existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";
import { ENGINES } from "./browsers.mjs";

const SITE = process.env.VESK7_WEB_SITE;
const ENGINE = process.env.VESK7_BROWSER ?? "chromium";
const ARTIFACT_DIR = process.env.ARTIFACT_DIR ?? ".";
const LOG_DIR = join(ARTIFACT_DIR, "logs", process.env.VESK7_TEST ?? "run");
const BANNER = readFileSync(new URL("../banner.txt", import.meta.url), "latin1");
const PAGE_FILES = ["/", "/vesk7.js", "/vesk7.wasm"];
const LOADING = "vesk7 is loading…";
const RUNNING = "vesk7 is running.";
const EXITED = "vesk7 exited with status 0.";
// Waits long enough for a busy machine; a box that never comes fails here.
const WAIT = 30_000;

const engine = ENGINES[ENGINE];
assert.ok(engine, `VESK7_BROWSER names no engine of ${Object.keys(ENGINES)}: ${ENGINE}`);

let server;
let origin;
const browsers = new Map();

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

// A browser for these settings, started the first time they are asked for,
// its own output kept among the artifacts for a failure to be read.
function browser(settings) {
    const key = engine.settingsPerBrowser ? JSON.stringify(settings) : "any";
    if (!browsers.has(key)) {
        const log = join(LOG_DIR, `${ENGINE}-${browsers.size + 1}.log`);
        browsers.set(key, engine.launch(settings).then(launched => {
            launched.process()?.stderr?.pipe(createWriteStream(log));
            return launched;
        }));
    }
    return browsers.get(key);
}

before(async () => {
    assert.ok(SITE, "VESK7_WEB_SITE names no folder");
    // Built by another preset: where it is missing, fail at once and name that build.
    for (const file of ["index.html", "vesk7.js", "vesk7.wasm"]) {
        const path = join(SITE, file);
        assert.ok(existsSync(path),
                  `${path} is missing: run \`cmake --preset wasm && cmake --build --preset wasm\``);
    }
    rmSync(LOG_DIR, { recursive: true, force: true });  // the last run's
    mkdirSync(LOG_DIR, { recursive: true });
    origin = await serve(SITE);
});

after(async () => {
    for (const launched of browsers.values())
        await (await launched).close();
    server?.kill();
});

// A page of its own, in a browser context of its own, nothing cached,
// watched for what must never happen: clean() checks that at the end.
async function fresh({ scheme = "light", viewport = { width: 1280, height: 800 },
                       javaScript = true } = {}) {
    const settings = { scheme, javaScript };
    const context = await (await browser(settings)).createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(viewport);
    await engine.prepare(page, settings);
    const problems = [];
    page.on("console", message => {
        if (message.type() === "error" || message.type() === "warn")
            problems.push(`console ${message.type()}: ${message.text()}`);
    });
    page.on("pageerror", error => problems.push(`uncaught: ${error.message}`));
    page.on("request", request => {
        const url = new URL(request.url());
        if (url.protocol !== "data:" && (url.origin !== origin || !PAGE_FILES.includes(url.pathname)))
            problems.push(`request beyond the page's files: ${request.url()}`);
    });
    return { context, page, problems };
}

// The page once its box is open.
async function open(options) {
    const opened = await fresh(options);
    await opened.page.goto(origin + "/");
    opened.box = await opened.page.waitForSelector("dialog[open]", { timeout: WAIT });
    return opened;
}

// Resolves once condition() holds, checked every tenth of a second; fails after WAIT.
async function until(condition, what) {
    for (const deadline = Date.now() + WAIT; !condition();) {
        assert.ok(Date.now() < deadline, `${what}: not within ${WAIT} ms`);
        await new Promise(resolve => setTimeout(resolve, 100));
    }
}

async function clean({ context, problems }) {
    await context.close();
    assert.deepEqual(problems, []);
}

const text = (page, selector) => page.$eval(selector, element => element.textContent);
const status = page => text(page, "#status");
const focusOnOk = page => page.evaluate(() => document.activeElement?.id === "message-box-ok");

async function exited(page) {
    await page.waitForSelector("dialog", { hidden: true, timeout: WAIT });
    await page.waitForFunction(said => document.getElementById("status").textContent === said,
                               { timeout: WAIT }, EXITED);
    assert.equal(await text(page, "pre"), BANNER);  // nothing written after the box
}

test("the banner, byte for byte, then the box: modal, its caption, text and one OK with the focus",
     async () => {
    const opened = await open();
    const { page, box } = opened;
    assert.equal(await text(page, "pre"), BANNER);
    assert.equal(await status(page), RUNNING);
    assert.equal(await page.$("progress"), null);
    assert.equal(await box.evaluate(dialog => dialog.matches(":modal")), true);
    assert.equal(await text(page, "dialog .caption"), "Success");
    assert.equal(await text(page, "dialog .text"), "U R WINNER");
    const buttons = await box.$$eval("button", all => all.map(button => button.textContent));
    assert.deepEqual(buttons, ["OK"]);
    assert.equal(await focusOnOk(page), true);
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

// Chromium alone: Firefox shows a client of WebDriver BiDi no accessibility tree.
if (ENGINE === "chromium")
test("Chromium's accessibility tree: a modal alert dialog named Success, described by its " +
     "text, the focus on OK, nothing more to announce, the page behind it out of reach",
     async t => {
    const opened = await open();
    const cdp = await opened.page.createCDPSession();
    const nodes = readable((await cdp.send("Accessibility.getFullAXTree")).nodes);
    for (const node of nodes.filter(node => node.role !== "StaticText" && node.role !== "InlineTextBox"))
        t.diagnostic(JSON.stringify(node));
    const dialogs = nodes.filter(node => /dialog/i.test(node.role));
    assert.deepEqual(dialogs.map(node => [node.role, node.name, node.description, node.modal]),
                     [["alertdialog", "Success", "U R WINNER", true]]);
    const focused = nodes.filter(node => node.focused && node.role !== "RootWebArea");
    assert.deepEqual(focused.map(node => [node.role, node.name]), [["button", "OK"]]);
    // Nothing a user cannot act on: no form, no heading, in the box or (inert) behind it.
    assert.deepEqual(nodes.filter(node => ["form", "heading"].includes(node.role)), []);
    // A modal box makes the rest of the page inert: the banner is not read meanwhile.
    assert.equal(nodes.some(node => node.name.includes("Now Game begin")), false);
    await clean(opened);
});

const DISMISSALS = {
    "Enter": page => page.keyboard.press("Enter"),
    "Space": page => page.keyboard.press(" "),
    "Escape": page => page.keyboard.press("Escape"),
    "a click on OK": page => page.click("#message-box-ok"),
};

for (const [way, dismiss] of Object.entries(DISMISSALS)) {
    test(`${way} dismisses the box, and vesk7 then exits with status 0`, async () => {
        const opened = await open();
        await dismiss(opened.page);
        await exited(opened.page);
        await clean(opened);
    });
}

// What a stray hand may click while the box is open: none of it may take the
// focus from OK, to the dialog or to the page behind it.
const STRAY_CLICKS = {
    "the caption": page => page.click("dialog .caption"),
    "the text": page => page.click("dialog .text"),
    "the box's edge": async page => {
        const frame = await (await page.$("dialog")).boundingBox();
        await page.mouse.click(frame.x + 1, frame.y + frame.height / 2);
    },
    "the dimmed page": page => page.mouse.click(5, 5),
    "the banner behind": async page => {
        const frame = await (await page.$("pre")).boundingBox();
        await page.mouse.click(frame.x + 20, frame.y + 20);
    },
};

for (const [key, name] of [["Enter", "Enter"], [" ", "Space"], ["Escape", "Escape"]]) {
    test(`after stray clicks and a Tab, ${name} still ends the box`, async () => {
        const opened = await open();
        const { page } = opened;
        for (const [what, click] of Object.entries(STRAY_CLICKS)) {
            await click(page);
            assert.equal(await focusOnOk(page), true, `a click on ${what} took the focus from OK`);
        }
        await page.keyboard.press("Tab");
        assert.equal(await focusOnOk(page), true, "Tab took the focus from OK");
        await page.keyboard.press(key);
        await exited(page);
        await clean(opened);
    });
}

// Relative luminance of a computed CSS colour, 0 black to 1 white, and the
// colour a translucent one makes over an opaque one.
function channels(color) {
    const [r, g, b, a = 1] = color.match(/[\d.]+/g).map(Number);
    return { rgb: [r, g, b], a };
}
function luminance(rgb) {
    const [r, g, b] = rgb.map(c => {
        const s = c / 255;
        return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
const over = (top, bottom) => top.rgb.map((c, i) => c * top.a + bottom.rgb[i] * (1 - top.a));
function contrast(a, b) {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
}
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// 1280x800 and a phone; 640x400 at scale 2 is a 1280x800 window zoomed to 200 %.
const LOOKS = [];
for (const scheme of ["light", "dark"]) {
    for (const viewport of [{ width: 1280, height: 800 }, { width: 360, height: 640 },
                            { width: 640, height: 400, deviceScaleFactor: 2 }])
        LOOKS.push({ scheme, viewport });
}

for (const { scheme, viewport } of LOOKS) {
    const size = `${viewport.width}x${viewport.height}` +
                 (viewport.deviceScaleFactor ? ` (zoom ${viewport.deviceScaleFactor * 100} %)` : "");
    test(`${scheme}, ${size}: the page follows the scheme, the box's edge stands out 3:1, ` +
         "the banner and the status line stay in sight", async t => {
        const opened = await open({ scheme, viewport });
        const { page } = opened;
        mkdirSync(ARTIFACT_DIR, { recursive: true });
        const name = `web-${ENGINE}-${scheme}-${viewport.width}x${viewport.height}.png`;
        await page.screenshot({ path: join(ARTIFACT_DIR, name) });
        t.diagnostic(`screenshot: ${name}`);
        const look = await page.evaluate(() => {
            const style = (selector, pseudo) => getComputedStyle(document.querySelector(selector), pseudo);
            const textFrame = selector => {
                const range = document.createRange();
                range.selectNodeContents(document.querySelector(selector));
                return range.getBoundingClientRect().toJSON();
            };
            const pre = document.querySelector("pre");
            return {
                page: style("html").backgroundColor,
                terminal: style("pre").backgroundColor,
                box: style("dialog").backgroundColor,
                edge: style("dialog").borderTopColor,
                backdrop: style("dialog", "::backdrop").backgroundColor,
                scrolls: pre.scrollWidth > pre.clientWidth,
                banner: textFrame("pre"),
                status: textFrame("#status"),
                dialog: document.querySelector("dialog").getBoundingClientRect().toJSON(),
            };
        });
        const dark = scheme === "dark";
        for (const part of ["page", "terminal", "box"])
            assert.equal(luminance(channels(look[part]).rgb) < 0.2, dark, `${part} in ${scheme}`);
        // What lies around the box: the page and the terminal, under the backdrop.
        for (const behind of ["page", "terminal"]) {
            const dimmed = over(channels(look.backdrop), channels(look[behind]));
            const ratio = contrast(channels(look.edge).rgb, dimmed);
            assert.ok(ratio >= 3, `the box's edge against the dimmed ${behind}: ${ratio.toFixed(2)}:1`);
        }
        assert.equal(look.scrolls, false, "the banner scrolls");
        const screen = { left: 0, top: 0, right: viewport.width, bottom: viewport.height };
        for (const part of ["dialog", "banner", "status"]) {
            const frame = look[part];
            assert.ok(frame.left >= 0 && frame.top >= 0 && frame.right <= screen.right &&
                      frame.bottom <= screen.bottom, `${part} leaves the screen: ${JSON.stringify(frame)}`);
        }
        assert.ok(!overlap(look.dialog, look.banner), `the box covers the banner: ${JSON.stringify(look)}`);
        assert.ok(!overlap(look.dialog, look.status), `the box covers the status: ${JSON.stringify(look)}`);
        await clean(opened);
    });
}

test("while the WebAssembly is on its way, the page says it is loading and shows a progress bar",
     async () => {
    const opened = await fresh();
    const { page } = opened;
    // The WebAssembly is held back until the page has been looked at.
    let release;
    const held = new Promise(resolve => { release = resolve; });
    await page.setRequestInterception(true);
    page.on("request", request => {
        if (new URL(request.url()).pathname === "/vesk7.wasm")
            held.then(() => request.continue());
        else
            request.continue();
    });
    await page.goto(origin + "/");
    await page.waitForSelector("progress", { timeout: WAIT });
    assert.equal(await status(page), LOADING);
    assert.equal(await page.$eval("progress", bar => bar.getAttribute("aria-label")), "Loading vesk7");
    assert.equal(await page.$("dialog"), null);
    release();
    await page.waitForSelector("dialog[open]", { timeout: WAIT });
    assert.equal(await page.$("progress"), null);
    await clean(opened);
});

test("with JavaScript off, the page says it needs it", async () => {
    const opened = await fresh({ javaScript: false });
    const { page, problems } = opened;
    await page.goto(origin + "/");
    const said = await page.$eval("#status", element => element.innerText.replace(/\s+/g, " ").trim());
    assert.equal(said, "vesk7 needs JavaScript to run: allow it for this page, then load the page again.");
    // Only the page itself is asked for.
    assert.deepEqual(problems, []);
    await clean(opened);
});

test("opened from disk, the page loads nothing and says how to serve it", async () => {
    const { context, page } = await fresh();
    const requests = [];
    page.on("request", request => requests.push(request.url()));
    const file = pathToFileURL(join(SITE, "index.html")).href;
    await page.goto(file);
    await page.waitForFunction(() => /python3 -m http\.server/.test(
        document.getElementById("status").textContent), { timeout: WAIT });
    assert.match(await status(page), /^vesk7 could not run: .* python3 -m http\.server --bind 127\.0\.0\.1 /);
    // Firefox shows a client no request for the page itself, Chromium does.
    assert.deepEqual(requests.filter(url => url !== file && !url.startsWith("data:")), []);
    await context.close();
});

// Anything beyond the page's own script, WebAssembly and files is refused, and
// the page is told so: an injected inline script and a picture from elsewhere.
const ELSEWHERE = "http://127.0.0.2:9/elsewhere.png";
test("the Content-Security-Policy refuses a script and a request of another's, and reports both",
     async () => {
    const opened = await open();
    const { page, problems } = opened;
    const failed = [];
    page.on("requestfailed", request => failed.push(request.url()));
    const violations = await page.evaluate((ELSEWHERE, WAIT) => new Promise(resolve => {
        const seen = [];
        setTimeout(() => resolve(seen.sort()), WAIT);  // what came, if not both
        document.addEventListener("securitypolicyviolation", event => {
            seen.push(event.effectiveDirective);
            if (seen.length === 2)
                resolve(seen.sort());
        });
        const script = document.createElement("script");
        script.textContent = "window.injected = true;";
        document.body.append(script);
        document.body.append(Object.assign(document.createElement("img"),
                                           { src: ELSEWHERE }));
    }), ELSEWHERE, WAIT);
    assert.deepEqual(violations, ["img-src", "script-src-elem"]);
    assert.equal(await page.evaluate(() => window.injected), undefined);
    // The refused picture never left the browser: a client may see its
    // request begin, and then fail.
    const refused = `request beyond the page's files: ${ELSEWHERE}`;
    if (failed.includes(ELSEWHERE) && problems.includes(refused))
        problems.splice(problems.indexOf(refused), 1);
    // The browser's console reports both refusals too, which only here are expected.
    const reports = () => problems.filter(problem => /Content[- ]Security[- ]Policy/.test(problem));
    await until(() => reports().length === 2, "the console's two reports");
    for (const report of reports())
        problems.splice(problems.indexOf(report), 1);
    await page.keyboard.press("Enter");
    await exited(page);
    await clean(opened);
});
