#pragma once
// Field access for the command targets: the window's fields in memory, with a
// log of every read and write so that a target can tell which steps ran.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "planning/field_access.hpp"

namespace fuzz {

using TWrites = std::vector<std::pair<planning::TField, std::string>>;

class TRecording_Fields final : public planning::TField_Access {
public:
  // Sets a field's text without logging it.
  void Preset(planning::TField field, std::string_view text) { Memory.Replace_Text(field, text); }

  std::string Read_Text(planning::TField field) const override {
    Reads.push_back(field);
    return Memory.Read_Text(field);
  }
  void Replace_Text(planning::TField field, std::string_view text) override {
    Writes.emplace_back(field, text);
    Memory.Replace_Text(field, text);
  }

  mutable std::vector<planning::TField> Reads;
  TWrites Writes;

private:
  planning::TMemory_Fields Memory;
};

}  // namespace fuzz
