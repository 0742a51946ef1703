/*
 * Maps an identifier to the symbol it denotes by trying each scope in turn and returning at the
 * first hit, filling a ResolvedName with the kind, index and type. The shorter overloads only
 * upper-case and hash the name before delegating to the full form, so callers that already hold a
 * token's upper text and hash skip that work. Lookups have side effects: variables and Result are
 * marked used, and reaching a registered host procedure through FindProc appends it to the
 * procedure list.
 */
#include "engine/compiler/resolve.h"

namespace velmora::engine::compiler {

ResolvedName ResolveName(TPSSymbolTable& symbols, const ResolveContext& context, std::string_view name) {
  return ResolveUpperName(symbols, context, UpperName(name));
}

ResolvedName ResolveUpperName(TPSSymbolTable& symbols, const ResolveContext& context, std::string_view upper) {
  return ResolveUpperName(symbols, context, upper, NameHash(upper));
}

ResolvedName ResolveUpperName(TPSSymbolTable& symbols, const ResolveContext& context, std::string_view upper,
                              std::uint32_t hash) {
  ResolvedName out;
  if (upper.empty()) return out;

  // Walks from the last (innermost) target down to the first; the post-decrement test also ends at
  // once when there are no targets. A record target without the field does not try the class test,
  // it moves on to the next outer level.
  for (std::size_t level = context.with_targets.size(); level-- > 0;) {
    const WithTarget& target = context.with_targets[level];
    TPSType* type = FollowAlias(target.type);
    if (type != nullptr && type->BaseTypeCode == Code(BaseType::tcRecord)) {
      auto* record = static_cast<TPSRecordType*>(type);
      const int field = record->FindField(upper);
      if (field >= 0) {
        out.kind = NameKind::kWithField;
        out.index = field;
        out.with_level = level;
        out.type = record->Fields[static_cast<std::size_t>(field)].Type;
        return out;
      }
    } else if (const TPSCompileTimeClass* cls = ClassOf(type);
               cls != nullptr && (cls->FindMethod(upper) != nullptr || cls->FindProperty(upper) != nullptr)) {
      out.kind = NameKind::kWithMember;
      out.with_level = level;
      out.type = type;
      return out;
    }
  }

  if (TPSInternalProcedure* procedure = context.procedure) {
    const TPSParametersDecl& decl = procedure->Decl;
    // Result takes parameter slot 0 in a function and shifts the parameters by one: in a function
    // F(A, B) A resolves to 1 and B to 2, while in a procedure A is 0.
    const int first_param = decl.Result != nullptr ? 1 : 0;
    if (decl.Result != nullptr && upper == "RESULT") {
      procedure->ResultUsed = true;
      out.kind = NameKind::kResult;
      out.index = 0;
      out.type = decl.Result;
      return out;
    }
    for (std::size_t i = 0; i < decl.Params.size(); ++i) {
      if (decl.Params[i].Matches(hash, upper)) {
        out.kind = NameKind::kParameter;
        out.index = first_param + static_cast<int>(i);
        out.type = decl.Params[i].Type;
        return out;
      }
    }
    // Locals are searched only after Result and the parameters, so a parameter hides a local of
    // the same name.
    if (const int local = procedure->FindLocal(hash, upper); local >= 0) {
      TPSProcVar& var = *procedure->ProcVars()[static_cast<std::size_t>(local)];
      var.Used = true;
      out.kind = NameKind::kLocalVariable;
      out.index = local;
      out.type = var.Type;
      return out;
    }
  }

  const HashedName name{upper, hash};
  // Globals come before types, procedures and constants, so a global variable hides any of those
  // with the same name.
  if (const int global = symbols.FindGlobalVar(name); global >= 0) {
    TPSVar& var = *symbols.Vars()[static_cast<std::size_t>(global)];
    var.Used = true;
    out.kind = NameKind::kGlobalVariable;
    out.index = global;
    out.type = var.Type;
    return out;
  }
  if (TPSType* type = symbols.FindType(name)) {
    out.kind = NameKind::kType;
    out.type = type;
    return out;
  }
  // Unlike the other lookups, FindProc can add an entry: a registered host procedure not yet in
  // the procedure list is appended and its new index returned.
  if (const int procedure = symbols.FindProc(name); procedure >= 0) {
    out.kind = NameKind::kProcedure;
    out.index = procedure;
    return out;
  }
  if (TPSConstant* constant = symbols.FindConstant(name, ConstantLookup::kFirstDeclared)) {
    out.kind = NameKind::kConstant;
    out.constant = constant;
    out.type = constant->Value.Type;
    return out;
  }
  // Nothing matched, or the name was empty: kind stays kUnknown and index stays -1.
  return out;
}

TPSConstant* ResolveConstantName(const TPSSymbolTable& symbols, std::string_view name) {
  return symbols.FindConstant(name, ConstantLookup::kLastDeclared);
}

}  // namespace velmora::engine::compiler
