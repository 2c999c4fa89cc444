#pragma once
// Descriptors of C structures and unions: their fields, kind, size and alignment.

#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/object.h"
#include "runtime/type_info.h"

namespace cadenza::interop {

using runtime::Object;
using runtime::Ref;

// Type codes of described fields.
enum FieldCode : int32_t {
  field_boolean = 1,
  field_integer_8 = 2,
  field_integer_16 = 3,
  field_integer_32 = 4,
  field_integer_64 = 5,
  field_natural_8 = 6,
  field_natural_16 = 7,
  field_natural_32 = 8,
  field_natural_64 = 9,
  field_real_32 = 10,
  field_real_64 = 11,
  field_real_96 = 12,
  field_va_list = 14,
  field_pointer = 15,
  field_array = 16,
  field_nested = 17,
};

// One described field, mirrored in an attribute of the record object.
class NX_STRUCTURE_FIELD : public Object {
 public:
  CADENZA_OBJECT

  std::string name;                 // the C field name
  std::vector<int32_t> dimensions;  // element counts of an array field
  bool is_bitfield = false;
  int32_t nx_type = 0;         // FieldCode
  int32_t obj_type = -1;       // type id of the mirroring attribute's class (pointer, array, record)
  int32_t internal_index = 0;  // the mirroring attribute, from 1
  int32_t c_offset = 0;        // byte offset in the structure
  int32_t alignment = 0;
};

class NX_STRUCTURE : public Object {
 public:
  CADENZA_OBJECT

  void make(std::vector<Ref<NX_STRUCTURE_FIELD>> fields, bool struct_flag);
  void make_struct(std::vector<Ref<NX_STRUCTURE_FIELD>> fields) { make(std::move(fields), true); }
  void make_union(std::vector<Ref<NX_STRUCTURE_FIELD>> fields) { make(std::move(fields), false); }
  void set_alignment(int32_t n) { alignment_ = n; }

  const std::vector<Ref<NX_STRUCTURE_FIELD>>& fields() const { return fields_; }
  const std::unordered_map<std::string, Ref<NX_STRUCTURE_FIELD>>& field_table() const { return field_table_; }
  bool is_union() const { return is_union_; }
  bool is_struct() const { return is_struct_; }
  bool has_bitfields() const { return has_bitfields_; }
  int32_t size() const { return size_; }
  int32_t alignment() const { return alignment_; }

 private:
  std::vector<Ref<NX_STRUCTURE_FIELD>> fields_;
  std::unordered_map<std::string, Ref<NX_STRUCTURE_FIELD>> field_table_;
  bool is_union_ = false;
  bool is_struct_ = false;
  bool has_bitfields_ = false;
  int32_t size_ = 0;
  int32_t alignment_ = 0;
};

}  // namespace cadenza::interop
