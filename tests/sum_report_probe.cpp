// The sum report of a table read from stdin, for the numpy peer's tests:
//   sum_report_probe CLOCK_RATE BITS SIGNED(0|1) BIN... [n:FIRST:LAST...] < values, one a line
// prints the report's lines.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "number_text/number_format.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/sum_report.hpp"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: sum_report_probe CLOCK_RATE BITS SIGNED BIN... < values\n";
    return 2;
  }
  number_text::Set_Number_Format({});
  std::vector<std::uint64_t> bins;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> notches;
  for (int a = 4; a < argc; ++a) {
    const std::string argument = argv[a];
    if (argument.starts_with("n:")) {
      const auto colon = argument.find(':', 2);
      notches.emplace_back(static_cast<std::uint32_t>(std::stoul(argument.substr(2, colon - 2))),
                           static_cast<std::uint32_t>(std::stoul(argument.substr(colon + 1))));
    } else {
      bins.push_back(std::stoull(argument));
    }
  }
  std::vector<std::int32_t> values;
  for (std::int32_t v = 0; std::cin >> v;) values.push_back(v);
  auto analysis = spectrum::Analyse_Sum_Values(std::move(values), std::stod(argv[1]), bins, std::stoi(argv[2]),
                                               std::string(argv[3]) == "1");
  analysis.Notch_Bins = notches;
  std::cout << spectrum::Report_Text(spectrum::Sum_Report_Items(analysis));
}
