// The peer of the pages benchmark: what a script over a headless browser does to list the Flash
// movies of pages read from standard input, one at a time in one page of one browser (Debian's
// chromium through puppeteer-core): load, then list every EMBED and OBJECT of every frame.
// Prints one line per page with how many it found.
import readline from "node:readline";
import puppeteer from "puppeteer-core";

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const page = await browser.newPage();
const lines = readline.createInterface({ input: process.stdin });
for await (const url of lines) {
  if (!url.trim()) {
    continue;
  }
  let movies = 0;
  try {
    await page.goto(url.trim(), { waitUntil: "load", timeout: 30000 });
    for (const frame of page.frames()) {
      movies += await frame.evaluate(() =>
        Array.from(document.querySelectorAll("embed[src], object"), (e) => e.getAttribute("src") || e.data).length);
    }
  } catch (error) {
    movies = -1;
  }
  console.log(JSON.stringify({ page: url.trim(), movies }));
}
await browser.close();
