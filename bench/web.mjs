// The page's figures, printed as a Markdown table: W1, what a browser
// downloads, gzip -9, against the same banner as plain C++ and as a C floor;
// W2, navigation to the open dialog in Debian's headless Chromium and Firefox
// ESR, median of RUNS loads each, each in a new browser context, so with
// nothing cached.
// Usage: node bench/web.mjs BUILD_DIR RUNS (the wasm build of bench/).
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { ENGINES } from "../tests/web/browsers.mjs";

const [build, runs] = [process.argv[2], Number(process.argv[3])];
const site = join(build, "vesk7", "site");

const gzipped = path => gzipSync(readFileSync(path), { level: 9 }).length;
const kib = bytes => `${(bytes / 1024).toFixed(1)} KiB`;
const verdict = ok => (ok ? "met" : "MISSED");

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The static server the README names, on a loopback port it picks.
function serve(folder) {
    const server = spawn("/usr/bin/python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1",
                                              "--directory", folder, "0"],
                         { stdio: ["ignore", "pipe", "ignore"] });
    return new Promise((resolve, reject) => {
        server.stdout.on("data", chunk => {
            const port = /port (\d+)/.exec(chunk);
            if (port) resolve({ server, origin: `http://127.0.0.1:${port[1]}` });
        });
        server.on("exit", status => reject(new Error(`the server exited: ${status}`)));
    });
}

// Milliseconds from the navigation's start to the dialog's open attribute,
// as the page's own clock sees it.
async function navigationToDialog(browser, origin) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.evaluateOnNewDocument(() => {
        new MutationObserver((changes, observer) => {
            if (document.querySelector("dialog[open]")) {
                window.dialogOpenAt = performance.now();
                observer.disconnect();
            }
        }).observe(document, { subtree: true, childList: true, attributes: true });
    });
    await page.goto(origin + "/");
    await page.waitForFunction(() => window.dialogOpenAt !== undefined, { timeout: 30_000 });
    const ms = await page.evaluate(() => window.dialogOpenAt);
    await context.close();
    return ms;
}

// W2 in one engine: one untimed load first (the browser's own first start), then RUNS.
async function w2(name, origin) {
    const browser = await ENGINES[name].launch({ scheme: "light", javaScript: true });
    await navigationToDialog(browser, origin);
    const times = [];
    for (let run = 0; run < runs; run++)
        times.push(await navigationToDialog(browser, origin));
    const version = await browser.version();
    await browser.close();
    return { name, version, times, median: median(times) };
}

const files = ["index.html", "vesk7.js", "vesk7.wasm"].map(name => [name, gzipped(join(site, name))]);
const total = files.reduce((sum, [, size]) => sum + size, 0);
const banner = name => gzipped(join(build, `${name}.js`)) + gzipped(join(build, `${name}.wasm`));

const { server, origin } = await serve(site);
const engines = [];
for (const name of Object.keys(ENGINES))
    engines.push(await w2(name, origin));
server.kill();

console.log(`${engines.map(engine => engine.version).join("; ")}; ${runs} loads each.\n`);
console.log("| figure | page | against | target | |");
console.log("| --- | --- | --- | --- | --- |");
console.log(`| W1 download, gzip -9 | ${kib(total)}: ${files.map(([n, s]) => `${n} ${kib(s)}`)
    .join(", ")} | .js and .wasm of the banner alone: plain C++ ${kib(banner("plain_banner"))}; ` +
    `C floor ${kib(banner("floor_banner"))} | < 100 KiB | ${verdict(total < 100 * 1024)} |`);
for (const { name, times, median: ms } of engines) {
    console.log(`| W2 navigation to open dialog, headless ${name} (median) | ${ms.toFixed(1)} ms | ` +
        `fastest ${Math.min(...times).toFixed(1)} ms, slowest ${Math.max(...times).toFixed(1)} ms ` +
        `| < 300 ms | ${verdict(ms < 300)} |`);
}
