// The container and the debug information of a successful compilation.
#include "engine/compiler/codegen.h"

namespace velmora::engine::compiler {

namespace {

// Gives the literal "0" for a null type and the type's Name otherwise. ExportDeclaration uses it
// when names are requested.
std::string TypeName(TPSType* type) { return type != nullptr ? type->Name : std::string("0"); }

}  // namespace

// Builds a declaration string from the result type, then, for each parameter, " @" for ParamIn
// mode or " !" for any other mode, followed by the parameter's type. Without names each type
// becomes its TypeNumber and a null type (no result) becomes "-1". For example, a function
// returning type 3 with an in parameter of type 5 and a var parameter of type 7 gives "3 @5 !7".
// With names, aliases are followed and type names are used instead.
std::string CodeGenerator::ExportDeclaration(const TPSInternalProcedure& proc, bool names) {
  const auto describe = [&](TPSType* type) -> std::string {
    if (names) return TypeName(FollowAlias(type));
    return type != nullptr ? std::to_string(TypeNumber(type)) : std::string("-1");
  };
  std::string text = describe(proc.Decl.Result);
  for (const TPSParameterDecl& param : proc.Decl.Params) {
    text += param.Mode == ParamMode::ParamIn ? " @" : " !";
    text += describe(param.Type);
  }
  return text;
}

// Returns the extra bytes the type table keeps for a type, and through code the base type it is
// written as. Every path sets code. Enums, type values, notification variants and host classes
// without a distinct replacement return an empty payload. A host class with a replacement takes
// the replacement's payload and code.
std::string CodeGenerator::TypePayload(TPSType* type, BaseType& code) {
  ByteWriter payload;
  switch (type->BaseTypeCode) {
    case tcEnum:
      code = static_cast<TPSEnumType*>(type)->StorageType();
      return {};
    case tcTypeValue:
    case Code(BaseType::tcNotificationVariant):
      code = BaseType::tcU32;
      return {};
    case tcHostClass: {
      auto* host = static_cast<TPSUndefinedClassType*>(type);
      TPSType* replacement = host->Handler ? FollowAlias(host->Handler->ReplacementType()) : nullptr;
      // Comparing against the type itself stops a host class that names itself as its replacement
      // from recursing forever.
      if (replacement == nullptr || replacement == type) {
        code = BaseType::tcU32;
        return {};
      }
      return TypePayload(replacement, code);
    }
    case Code(BaseType::tcRecord): {
      const auto& fields = static_cast<TPSRecordType*>(type)->Fields;
      // A record is its field count followed by each field's type number. Two fields of types 2
      // and 4 give the U32s 2, 2, 4.
      payload.U32(static_cast<std::uint32_t>(fields.size()));
      for (const auto& field : fields) payload.U32(TypeNumber(field.Type));
      break;
    }
    case Code(BaseType::tcDynArray):
      payload.U32(TypeNumber(static_cast<TPSArrayType*>(type)->ElementType));
      break;
    case Code(BaseType::tcStaticArray): {
      auto* array = static_cast<TPSStaticArrayType*>(type);
      payload.U32(TypeNumber(array->ElementType));
      payload.U32(array->Length);
      // The start offset is stored as an unsigned 32-bit value.
      payload.U32(static_cast<std::uint32_t>(array->StartOffset));
      break;
    }
    case Code(BaseType::tcSet):
      payload.U32(static_cast<TPSSetType*>(type)->BitCount());
      break;
    case Code(BaseType::tcProcPtr):
      payload.Str(static_cast<TPSProceduralType*>(type)->ProcDef.ParameterModes());
      break;
    case Code(BaseType::tcClass): {
      const TPSCompileTimeClass* cls = static_cast<TPSClassType*>(type)->Cl;
      // Without a compile-time class, the type's own Name stands in the payload.
      payload.Str(cls != nullptr ? cls->Name : type->Name);
      break;
    }
    case Code(BaseType::tcInterface): {
      const TPSGuid& guid = static_cast<TPSInterfaceType*>(type)->Intf->Guid;
      // The interface GUID is written as its raw bytes, with no length prefix.
      payload.Raw(guid.data(), guid.size());
      break;
    }
    default:
      break;
  }
  code = static_cast<BaseType>(type->BaseTypeCode);
  return payload.Take();
}

// A false result from OnBeforeOutput stops the output, and nothing is written. Otherwise every
// referenced type gets its number first. Then the type table, procedures and globals are added,
// and the container is finished. Debug names go out last, if enabled.
bool CodeGenerator::WriteOutput() {
  if (c_.OnBeforeOutput && !c_.OnBeforeOutput(c_)) return false;

  // Every type the tables refer to gets its number before the type table is written.
  const auto& procedures = c_.Procedures();
  for (const auto& procedure : procedures) {
    if (const auto* internal = procedure->Internal()) {
      // The declaration string is thrown away. The call is made only so that TypeNumber numbers
      // the result and parameter types.
      ExportDeclaration(*internal, false);
    }
  }
  for (const auto& var : c_.Vars()) TypeNumber(var->Type);
  // Indexing and rereading size() each round means a type appended by TypeNumber during the loop
  // is also visited. It also means no iterator is held while the list grows.
  for (std::size_t i = 0; i < c_.UsedTypes().size(); ++i) {
    TPSType* type = c_.UsedTypes()[i];
    if (type->BaseTypeCode != tcHostClass) continue;
    auto* host = static_cast<TPSUndefinedClassType*>(type);
    if (host->Handler && host->Handler->ReplacementType() != nullptr) TypeNumber(host->Handler->ReplacementType());
  }
  // Payloads only refer to types numbered before them (MarkTypeUsed numbers contained
  // types first), so writing in number order keeps every reference backwards.
  const auto attributes_of = [&](const TPSAttributes& attributes) {
    // Converts attributes into their type name plus values. Each value carries its type number and
    // its constant as encoded by EncodeConstant.
    std::vector<Attribute> out;
    for (const TPSAttribute& attribute : attributes) {
      Attribute written;
      written.typeName = attribute.TypeName;
      for (const auto& value : attribute.Values) {
        AttributeValue encoded;
        encoded.type = TypeNumber(value->Type);
        OperandBytes bytes;
        EncodeConstant(*value, value->Type, bytes);
        encoded.encoded = bytes.View();
        written.values.push_back(std::move(encoded));
      }
      out.push_back(std::move(written));
    }
    return out;
  };
  ContainerWriter writer;
  // The loop runs over a copy, so TypePayload's TypeNumber calls cannot change the list under it.
  const std::vector<TPSType*> types = c_.UsedTypes();
  for (TPSType* type : types) {
    BaseType code = BaseType::tcU8;
    const std::string payload = TypePayload(type, code);
    // The name is exported only when the type has ExportName set; otherwise it is empty.
    writer.AddTypeWithPayload(code, payload, type->ExportName ? std::string_view(type->Name) : std::string_view(),
                              attributes_of(type->Attributes));
  }

  std::vector<std::string> procedure_names;
  procedure_names.reserve(procedures.size());
  for (const auto& procedure : procedures) {
    if (auto* internal = procedure->Internal()) {
      // Procedures with code point at their range in the shared code buffer. One without code gets
      // a body of the single byte OpRet.
      if (internal->CodeSize != 0) {
        writer.AddScriptProcInBuffer(internal->CodeStart, internal->CodeSize, internal->UpperName,
                                     ExportDeclaration(*internal, false), attributes_of(internal->Attributes));
      } else {
        // No code kept (a check), or a main procedure without a block.
        writer.AddScriptProc(std::string(1, static_cast<char>(Opcode::OpRet)), internal->UpperName,
                             ExportDeclaration(*internal, false), attributes_of(internal->Attributes));
      }
      // The main procedure is given an empty debug name. procedure_names follows the writer's
      // procedure order, so indexes match.
      procedure_names.push_back(internal == &c_.MainProcedure() ? std::string() : internal->Name);
      continue;
    }
    // Every procedure that is not internal is taken as an external one carrying a RegProc.
    const TPSRegProc* reg = static_cast<const TPSExternalProcedure*>(procedure.get())->RegProc;
    // With no import text, the host procedure is added by upper name only. Otherwise the import
    // text is passed, and the name only for a kNamedImport.
    if (reg->ImportText.empty()) {
      writer.AddHostProc(reg->UpperName, {}, false);
    } else {
      writer.AddHostProc(reg->Kind == TPSRegProcKind::kNamedImport ? std::string_view(reg->UpperName)
                                                                   : std::string_view(),
                         reg->ImportText);
    }
    procedure_names.push_back(reg->Name);
  }

  std::vector<std::string> variable_names;
  variable_names.reserve(c_.Vars().size());
  for (const auto& var : c_.Vars()) {
    writer.AddGlobal(TypeNumber(var->Type), var->ExportName);
    variable_names.push_back(var->Name);
  }
  // The main procedure is entry 0.
  writer.SetMainProc(0);
  // procedure_code_ is moved into the writer, so WriteOutput consumes the generator's code buffer.
  writer.SetCodeBuffer(std::move(procedure_code_));
  c_.Output = std::move(writer).Finish();

  // The names go in the same order as the writer's procedure and global entries. debug_ is then
  // moved out.
  if (c_.WriteDebugInfo) {
    debug_.ProcNames(procedure_names);
    debug_.VarNames(variable_names);
    c_.DebugOutput = std::move(debug_);
  }
  return true;
}

}  // namespace velmora::engine::compiler
