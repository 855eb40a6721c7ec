#pragma once

#include <memory>

namespace store {
class Model;
} // namespace store

// The catalog's one model: every entity, attribute and relationship with inverses, delete rules
// and indexes on the lookup keys. Built on first use and shared by every coordinator.
std::shared_ptr<const store::Model> catalogModel();
