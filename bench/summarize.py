"""Reads Google Benchmark JSON on stdin and prints one line per figure (medians of repetitions)."""
import json
import sys

SKIP = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
        "real_time", "cpu_time", "time_unit", "aggregate_name", "aggregate_unit", "label", "family_index",
        "per_family_instance_index", "complexity_n", "big_o", "rms", "cpu_coefficient", "real_coefficient"}

program = sys.argv[1]
data = json.load(sys.stdin)
for b in data["benchmarks"]:
    name = b.get("run_name", b["name"])
    if b.get("aggregate_name") == "BigO":
        print(f"{program}: {name}: complexity {b['big_o']} ({b['cpu_coefficient']:.4g} {b.get('time_unit', 'ns')} per N)")
        continue
    if b.get("aggregate_name") not in (None, "median"):
        continue
    label = f" [{b['label']}]" if b.get("label") else ""
    extra = "".join(f" {k}={v:.4g}" for k, v in b.items() if k not in SKIP and isinstance(v, (int, float)))
    print(f"{program}: {name}{label}: median {b['real_time']:.4g} {b['time_unit']} (cpu {b['cpu_time']:.4g}){extra}")
