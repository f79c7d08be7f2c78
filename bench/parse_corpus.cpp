// Prints how the parser reads each line of a corpus, one JSON object per line, at the reference
// moment the chrono-node comparison uses: Wednesday 4 March 2026, 10:30 in New York (en_US).
// Usage: parse_corpus FILE   (lines that begin with "#", and empty ones, are skipped)
#include "app/capture_command.h"
#include "capture/parser_engine.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <unicode/gregocal.h>

namespace {

struct FixedClock final : jotwing::Clock {
    jotwing::Instant at;
    jotwing::Instant now() const override { return at; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: parse_corpus FILE\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "parse_corpus: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("America/New_York"));
    const jotwing::CalendarContext calendar(icu::Locale("en_US"), *zone);
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar reference(*zone, status);
    reference.clear();
    reference.set(2026, UCAL_MARCH, 4, 10, 30, 0);
    FixedClock clock;
    clock.at = jotwing::fromUDate(reference.getTime(status));
    const jotwing::ParserEngine parser(clock, calendar);

    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::string out = "{\"text\":";
        jotwing::appendJsonString(out, line);
        out += ",\"parse\":" + jotwing::parseAsJson(parser.parse(line), calendar, clock.now()) + "}";
        std::cout << out << "\n";
    }
    return 0;
}
