// The reference for the Flash library pages (tests/web/libraries): each page as its library's
// documentation writes it, with the player runtime loaded into it the usual way, in a headless
// browser (Debian's chromium through puppeteer-core), served from loopback. Prints one line per
// page: what its script wrote in its title (its library's ready or error event), and whether the
// media the page plays was asked for.
import { readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, "../..");
const libraries = path.join(source, "tests/web/libraries");
const packages = path.join(source, "node_modules");
const { files } = JSON.parse(readFileSync(path.join(libraries, "files.json"), "utf8"));
const runtime = path.join(packages, "@ruffle-rs/ruffle");
const media = {
  "/media/tune.mp3": [Buffer.concat([Buffer.from("ID3\x03\0\0\0\0\0\0", "latin1"),
    Buffer.alloc(4000, 0xff)]), "audio/mpeg"],
  "/media/clip.flv": [Buffer.from("FLV\x01\x01\0\0\0\x09\0\0\0\0", "latin1"), "video/x-flv"],
};
const pages = { "copy.html": null, "sound.html": "/media/tune.mp3", "player.html": "/media/clip.flv",
  "video.html": "/media/clip.flv" };

const asked = new Set();
const types = { ".js": "text/javascript", ".swf": "application/x-shockwave-flash",
  ".wasm": "application/wasm", ".html": "text/html" };
const server = http.createServer((request, response) => {
  const address = new URL(request.url, "http://127.0.0.1").pathname;
  asked.add(address);
  let body = null;
  let type = types[path.extname(address)] || "application/octet-stream";
  if (media[address]) {
    [body, type] = media[address];
  } else if (files[address]) {
    body = readFileSync(path.join(packages, files[address]));
  } else if (address.startsWith("/ruffle/")) {
    body = readFileSync(path.join(runtime, path.basename(address)));
  } else if (pages[address.slice(1)] !== undefined) {
    // The runtime first, as its documentation says to load it.
    body = '<script src="/ruffle/ruffle.js"></script>\n' +
      readFileSync(path.join(libraries, address.slice(1)), "utf8");
  }
  response.writeHead(body ? 200 : 404, { "Content-Type": type });
  response.end(body || "");
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--autoplay-policy=no-user-gesture-required"],
});
for (const [page, wanted] of Object.entries(pages)) {
  asked.clear();
  const tab = await browser.newPage();
  await tab.goto(`${origin}/${page}`, { waitUntil: "load", timeout: 30000 });
  let title = "wait";
  for (let waited = 0; waited < 40000 && !/^(ready|error)/.test(title); waited += 250) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    title = await tab.title();
  }
  await new Promise((resolve) => setTimeout(resolve, 3000));  // the media, once asked for
  console.log(JSON.stringify({ page, title, mediaAsked: wanted ? asked.has(wanted) : null }));
  await tab.close();
}
await browser.close();
server.close();
