#pragma once
// Controller assignments written into the first rows of a controller table, in the order given.
#include <array>
#include <initializer_list>

#include "voice/ECS3_c.h"

struct AssignmentRow {
  int channel, controller, entry;
};

inline void writeAssignments(ECS3_c& table, std::initializer_list<AssignmentRow> rows) {
  int i = 0;
  for (const AssignmentRow& r : rows) {
    ControllerAssignment a;
    a.mode = 1;
    a.channel = r.channel;
    a.controller = r.controller;
    a.mapEntry = r.entry;
    a.slot = 0;
    table.writeEntry(i++, a);
  }
}
