// chrono-node's parse time over the parser benchmark's texts, printed as bench/run prints its
// figures: the median of five runs of a timing loop, CPU time per parse. Run by bench/run when node and
// this folder's node_modules are there.
//
//   node bench/chrono/speed.mjs [bench/data/reminder_phrasings.txt]
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";
import * as chrono from "chrono-node";

process.env.TZ = "America/New_York";
const here = path.dirname(fileURLToPath(import.meta.url));
const corpusFile = process.argv[2] ?? path.join(here, "../data/reminder_phrasings.txt");
const reference = new Date("2026-03-04T10:30:00-05:00");

const lines = (file) =>
  readFileSync(file, "utf8")
    .split("\n")
    .filter((l) => l.length > 0 && !l.startsWith("#"));
// The same texts as bench/parser_bench.cpp.
const examples = lines(path.join(here, "../data/parser_examples.txt"));
const corpus = lines(corpusFile);

// CPU nanoseconds per parse over the texts, the median of five runs of at least 0.5 s each: CPU
// time, as Google Benchmark's rates are, so a busy machine slows neither side's figure.
const cpuNanoseconds = () => {
  const { user, system } = process.cpuUsage();
  return (user + system) * 1000;
};
function perParse(texts) {
  for (let i = 0; i < 3; i++) for (const t of texts) chrono.parse(t, reference, { forwardDate: true });
  const runs = [];
  for (let r = 0; r < 5; r++) {
    let parses = 0;
    const start = cpuNanoseconds();
    let elapsed = 0;
    while (elapsed < 500_000_000) {
      for (const t of texts) chrono.parse(t, reference, { forwardDate: true });
      parses += texts.length;
      elapsed = cpuNanoseconds() - start;
    }
    runs.push(elapsed / parses);
  }
  runs.sort((a, b) => a - b);
  return runs[2];
}

const fmt = (ns) => (ns >= 1000 ? `${(ns / 1000).toPrecision(4)} us` : `${ns.toPrecision(4)} ns`);
// The parser's own figures, as bench/run printed them: "per_parse=" in seconds.
const ours = (benchmark) => {
  const line = (process.env.PARSER_FIGURES ?? "").split("\n").find((l) => l.includes(`${benchmark}:`));
  const match = line?.match(/per_parse=([0-9.e+-]+)/);
  return match ? Number(match[1]) * 1e9 : null;
};
for (const [what, texts, benchmark] of [
  ["the example texts", examples, "BM_ParseExamples"],
  ["the reminder phrasings", corpus, "BM_ParsePhrasings"],
]) {
  const theirs = perParse(texts);
  const mine = ours(benchmark);
  const ratio = mine ? `; the parser is ${(theirs / mine).toFixed(1)}x faster (${fmt(mine)})` : "";
  console.log(`chrono-node: parse, ${what} (${texts.length}): median ${fmt(theirs)} per parse${ratio}`);
}
