#include "engine/imports/import_table.h"

#include "engine/common/namehash.h"

namespace velmora::engine::imports {

namespace {

// One step of a table, per stage.
template <class... F>
struct Visitor : F... {
  using F::operator()...;
};
template <class... F>
Visitor(F...) -> Visitor<F...>;

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string DeclaredName(std::string_view declaration) {
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < declaration.size() && static_cast<unsigned char>(declaration[i]) <= ' ') ++i;
  };
  skip_blanks();
  while (i < declaration.size() && IsNameChar(declaration[i])) ++i;  // the keyword
  skip_blanks();
  const std::size_t start = i;
  while (i < declaration.size() && IsNameChar(declaration[i])) ++i;
  return std::string(declaration.substr(start, i - start));
}

// ---------------------------------------------------------------------------------------
// Classes

ClassImport& ClassImport::Method(std::string_view declaration, TPSMemberCode code) {
  members_.push_back(Member{Kind::kMethod, std::string(declaration), {}, ReadWrite, code, {}});
  return *this;
}

ClassImport& ClassImport::Property(std::string_view name, std::string_view types, TPSPropertyAccess access,
                                   TPSMemberCode read, TPSMemberCode write) {
  members_.push_back(Member{Kind::kProperty, std::string(name), std::string(types), access, read, write});
  return *this;
}

ClassImport& ClassImport::Event(std::string_view name, std::string_view type, TPSMemberCode read,
                                TPSMemberCode write) {
  members_.push_back(Member{Kind::kEvent, std::string(name), std::string(type), ReadWrite, read, write});
  return *this;
}

ClassImport& ClassImport::Default(std::string_view property) {
  members_.push_back(Member{Kind::kDefault, std::string(property), {}, ReadWrite, {}, {}});
  return *this;
}

void ClassImport::Declare(compiler::TPSPascalCompiler& compiler) const {
  compiler::TPSCompileTimeClass* cls = compiler.AddClassByName(parent_, name_);
  if (abstract_) cls->Abstract = true;
  for (const Member& member : members_) {
    switch (member.kind) {
      case Kind::kMethod: cls->DeclareMethod(member.text); break;
      case Kind::kProperty: case Kind::kEvent: cls->DeclareProperty(member.text, member.types, member.access); break;
      case Kind::kDefault: cls->SetDefaultArrayProperty(member.text); break;
    }
  }
}

void ClassImport::Bind(TPSRuntimeClassImporter& importer) const {
  if (host_ == nullptr) return;
  TPSRuntimeClass& cls = importer.BindClass(*host_);
  for (const Member& member : members_) {
    switch (member.kind) {
      case Kind::kMethod: {
        if (!member.code) break;
        const std::string name = DeclaredName(member.text);
        const bool constructor = UpperName(member.text.substr(0, member.text.find(' '))) == "CONSTRUCTOR";
        if (constructor) {
          cls.BindConstructor(member.code, name);
        } else {
          cls.BindMethod(member.code, name);
        }
        break;
      }
      case Kind::kProperty:
        if (member.code || member.write) cls.BindPropertyHelper(member.code, member.write, member.text);
        break;
      case Kind::kEvent:
        if (member.code || member.write) cls.BindEventPropertyHelper(member.code, member.write, member.text);
        break;
      case Kind::kDefault:
        break;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Tables

ImportTable& ImportTable::Type(std::string_view name, std::string_view text) {
  steps_.push_back(TypeStep{std::string(name), std::string(text)});
  return *this;
}

ImportTable& ImportTable::NamedType(std::string_view name, BaseType code) {
  steps_.push_back(TypeStep{std::string(name), {}, code});
  return *this;
}

ImportTable& ImportTable::Constant(std::string_view name, std::string_view type, std::int64_t value) {
  steps_.push_back(ConstantStep{std::string(name), std::string(type), value});
  return *this;
}

ImportTable& ImportTable::Constant(std::string_view name, std::string_view type, std::string_view text) {
  steps_.push_back(ConstantStep{std::string(name), std::string(type), std::string(text)});
  return *this;
}

ClassImport& ImportTable::AddClass(std::string_view name, std::string_view parent, const TPSHostClass* host) {
  auto cls = std::make_unique<ClassImport>(name, parent, host);
  ClassImport& added = *cls;
  steps_.emplace_back(std::move(cls));
  return added;
}

void ImportTable::Declare(compiler::TPSPascalCompiler& compiler) const {
  for (const auto& step : steps_) {
    std::visit(Visitor{
                   [&](const TypeStep& type) {
                     if (type.text.empty()) {
                       compiler.AddType(type.name, compiler::Code(type.code))->ExportName = true;
                     } else {
                       compiler.AddTypeFromText(type.name, type.text);
                     }
                   },
                   [&](const ConstantStep& constant) {
                     compiler::TPSConstant* added = compiler.AddConstant(constant.name, constant.type);
                     if (const auto* number = std::get_if<std::int64_t>(&constant.value)) {
                       added->SetInt(*number);
                     } else {
                       added->SetString(std::get<std::string>(constant.value));
                     }
                   },
                   [&](const FunctionStep& function) { compiler.AddHostFunction(function.declaration); },
                   [&](const std::unique_ptr<ClassImport>& cls) { cls->Declare(compiler); },
               },
               step);
  }
}

void ImportTable::Bind(TPSExec& exec, TPSRuntimeClassImporter* importer) const {
  for (const auto& step : steps_) {
    if (const auto* function = std::get_if<FunctionStep>(&step)) {
      exec.RegisterHostProc(UpperName(DeclaredName(function->declaration)), function->handler, function->data);
    } else if (const auto* cls = std::get_if<std::unique_ptr<ClassImport>>(&step); cls != nullptr && importer) {
      (*cls)->Bind(*importer);
    }
  }
}

}  // namespace velmora::engine::imports
