// Debian's Chromium and Firefox ESR as the page's tests and benchmarks drive
// them through puppeteer-core: each engine as Debian ships it, never one of
// the client's own, with nothing that reaches out. Chromium takes the colour
// scheme and scripts off per page, over the DevTools protocol; Firefox, over
// WebDriver BiDi, only as preferences of the whole browser, so a caller
// starts one for each such setting.
import puppeteer from "puppeteer-core";

export const ENGINES = {
    chromium: {
        launch: () => puppeteer.launch({
            browser: "chrome",
            executablePath: "/usr/bin/chromium",
            headless: true,
            args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync"],
        }),
        settingsPerBrowser: false,
        prepare: async (page, { scheme, javaScript }) => {
            await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
            await page.setJavaScriptEnabled(javaScript);
        },
    },
    firefox: {
        launch: ({ scheme, javaScript }) => puppeteer.launch({
            browser: "firefox",
            executablePath: "/usr/bin/firefox-esr",
            headless: true,
            extraPrefsFirefox: {
                // 0 dark, 1 light: what the page is told the user prefers.
                "layout.css.prefers-color-scheme.content-override": scheme === "dark" ? 0 : 1,
                "javascript.enabled": javaScript,
            },
        }),
        settingsPerBrowser: true,
        prepare: async () => {},
    },
};
