// Reads a web archive with warcio (Webrecorder's reader) and prints one JSON line per record:
// its type, target, HTTP status, whether its payload digest holds, the payload's SHA-256, and
// whether its block digest holds over its whole block (read here apart from warcio, with the
// block framed by the record's Content-Length and followed by exactly the two line ends).
import crypto from "node:crypto";
import fs from "node:fs";
import zlib from "node:zlib";
import { WARCParser } from "warcio";

function base32(bytes) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = 0, value = 0, out = "";
  for (const byte of bytes) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += alphabet[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += alphabet[(value << (5 - bits)) & 31];
  while (out.length % 8) out += "=";
  return out;
}

function sha1(bytes) {
  return "sha1:" + base32(crypto.createHash("sha1").update(bytes).digest());
}

// Each record's block, as its own head frames it: whether its declared digest holds.
function blockDigests(path) {
  let data = fs.readFileSync(path);
  if (data[0] === 0x1f && data[1] === 0x8b) {
    data = zlib.gunzipSync(data);
  }
  const results = [];
  let at = 0;
  while (at < data.length) {
    const headEnd = data.indexOf("\r\n\r\n", at);
    if (headEnd < 0) {
      results.push(false);
      break;
    }
    const head = data.subarray(at, headEnd).toString("latin1");
    const field = (name) => {
      const line = head.split("\r\n").find((l) => l.toLowerCase().startsWith(name + ":"));
      return line ? line.slice(name.length + 1).trim() : null;
    };
    const length = Number(field("content-length"));
    const start = headEnd + 4;
    const block = data.subarray(start, start + length);
    const framed = data.subarray(start + length, start + length + 4).toString("latin1") === "\r\n\r\n";
    const declared = field("warc-block-digest");
    results.push(framed && (declared === null || declared === sha1(block)));
    at = start + length + 4;
  }
  return results;
}

const blocks = blockDigests(process.argv[2]);
let index = 0;
const parser = new WARCParser(fs.createReadStream(process.argv[2]));
for await (const record of parser) {
  const payload = await record.readFully(true);
  const declared = record.warcHeader("WARC-Payload-Digest");
  const digest = sha1(payload);
  console.log(JSON.stringify({
    type: record.warcType,
    uri: record.warcTargetURI || null,
    status: record.httpHeaders ? record.httpHeaders.statusCode : null,
    concurrentTo: record.warcHeader("WARC-Concurrent-To") || null,
    payloadDigestOk: declared ? declared === digest : null,
    sha256: crypto.createHash("sha256").update(payload).digest("hex"),
    blockDigestOk: index < blocks.length ? blocks[index] : false,
  }));
  ++index;
}
