// Compares the parser's due moments with chrono-node's over the reminder phrasings, both read on
// Wednesday 4 March 2026, 10:30 in New York. A development-time tool: `npm install` here first.
//
//   node bench/chrono/compare.mjs [build/bench/parse_corpus] [bench/data/reminder_phrasings.txt]
//
// Two due moments agree when both name the same minute; where either side names a day without a
// time of day (the parser's date-only reminders, chrono-node's implied hours), the same day. No
// date on both sides agrees. Prints the share that agrees and every disagreement.
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import path from "node:path";
import * as chrono from "chrono-node";

process.env.TZ = "America/New_York";
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const program = process.argv[2] ?? path.join(root, "build/bench/parse_corpus");
const corpus = process.argv[3] ?? path.join(root, "bench/data/reminder_phrasings.txt");
const reference = new Date("2026-03-04T10:30:00-05:00");

const ours = execFileSync(program, [corpus], { encoding: "utf8" })
  .split("\n")
  .filter((l) => l.length > 0)
  .map((l) => JSON.parse(l));

const pad = (n) => String(n).padStart(2, "0");
const day = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const minute = (d) => `${day(d)} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
const show = (due) => (due ? (due.timed ? minute(due.at) : `${day(due.at)} (day)`) : "none");

let agreed = 0;
const disagreements = [];
for (const { text, parse } of ours) {
  const mine = parse.datetime ? { at: new Date(parse.datetime), timed: parse.hasTimeOfDay } : null;
  const found = chrono.parse(text, reference, { forwardDate: true })[0];
  const theirs = found ? { at: found.start.date(), timed: found.start.isCertain("hour") } : null;
  let same;
  if (!mine || !theirs) same = !mine && !theirs;
  else if (mine.timed && theirs.timed) same = minute(mine.at) === minute(theirs.at);
  else same = day(mine.at) === day(theirs.at);
  if (same) agreed += 1;
  else disagreements.push({ text, type: parse.type, ours: show(mine), chrono: show(theirs) });
}

const share = (100 * agreed) / ours.length;
console.log(`chrono-node comparison: ${agreed} of ${ours.length} due moments agree (${share.toFixed(1)}%)`);
for (const d of disagreements) console.log(`  ${JSON.stringify(d.text)} [${d.type}]: ours ${d.ours}; chrono-node ${d.chrono}`);
