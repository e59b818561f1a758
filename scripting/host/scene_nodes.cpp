// Handles and the node edits of `__scene`: create, attributes, insertion,
// removal and clones. Scene nodes change through the run's transaction;
// created nodes live in the run's table until they are inserted.
#include <algorithm>

#include "scene/core/text_codecs.h"
#include "scripting/host/run_ctx.h"

namespace svgscene {

namespace {

// Gives the entry whether or not the node has since been inserted, which is what separates it from
// pending(). A plain scene handle or an index past the table gives null. The pointer refers into
// the table, so don't hold it across a scene_create.
PendingNode* created_entry(RunCtx& ctx, std::uint64_t handle) {
  if (handle < kCreatedBase) return nullptr;
  const std::uint64_t index = handle - kCreatedBase;
  return index < ctx.created.size() ? &ctx.created[index] : nullptr;
}

// An uninserted created node's entry, or null.
PendingNode* pending(RunCtx& ctx, const Ref& r) {
  // Expects a Ref that came from resolve: there r.id is already a checked table index, so it is
  // used without another bounds test.
  return r.kind == Ref::Kind::created ? &ctx.created[r.id] : nullptr;
}

// The created node h as a scene subtree, every node numbered from the
// scene's counter; h's entry (and its children's) then name those nodes.
Node materialise(RunCtx& ctx, std::uint64_t handle) {
  // Recurses over the created children and leaves the actual insertion to the caller. The handle
  // must already be known to have an entry, because the table is indexed without a check. The
  // node's own text becomes its first child, ahead of the element children.
  Node n;
  {
    PendingNode& p = ctx.created[handle - kCreatedBase];
    n.kind = NodeKind::element;
    n.name = SmallString(p.tag);
    n.tag = element_kind(p.tag);
    n.nid = ctx.scene->takeNid();
    // Writing the nid ends the pending state: from here on resolve looks the handle up in the
    // scene, so the script can keep using the handle it got from create.
    p.nid = n.nid;
    n.tail = SmallString(">");
    n.close_text = SmallString("</" + p.tag + ">");
    for (const auto& [name, value] : p.attributes) n.attrs.push_back(written_attr(name, value));
    if (!p.text.empty()) {
      Node t;
      t.kind = NodeKind::text;
      // Entries hold plain text while scene text nodes hold markup, so the text is escaped on the
      // way in; eff_text decodes it again on the way out.
      t.text = SmallString(escape_xml_text(p.text));
      t.nid = ctx.scene->takeNid();
      n.children.push_back(std::move(t));
    }
  }
  // The table may not grow while we walk (nothing creates here), but copy
  // the list: a child entry is written to as it is materialised.
  const std::vector<std::uint64_t> kids = ctx.created[handle - kCreatedBase].children;
  for (std::uint64_t k : kids)
    if (created_entry(ctx, k)) n.children.push_back(materialise(ctx, k));
  return n;
}

// Turns a position counted over elements into an index over all child nodes, since text and other
// nodes sit in the same list. With children text, rect, text, circle, position 1 gives index 3;
// position 2 is past the last element and gives 4, the end. A negative position means the end too.
std::size_t raw_index_of_element(const Node& parent, std::int64_t position) {
  if (position < 0) return parent.children.size();
  std::int64_t seen = 0;
  for (std::size_t i = 0; i < parent.children.size(); ++i) {
    if (!parent.children[i].is_element()) continue;
    if (seen++ == position) return i;
  }
  return parent.children.size();
}

// The parent decides the route. A parent in the scene changes through the transaction, and a
// created child is turned into real nodes at that moment; an uninserted parent just links handles
// in the table. A handle that resolves to nothing leaves everything as it was.
void insert_at(RunCtx& ctx, std::uint64_t parent, std::uint64_t child, std::int64_t position) {
  const Ref p = resolve(ctx, parent);
  if (p.kind == Ref::Kind::scene) {
    if (!ctx.transaction) return;
    const std::size_t raw = raw_index_of_element(*p.node, position);
    const Ref c = resolve(ctx, child);
    if (c.kind == Ref::Kind::scene) {
      const std::size_t k = child_position(*p.node, c.id);
      // raw was counted with the child still in the list. When the child sits before the target
      // under the same parent, taking it out shifts the target down by one: moving index 0 in
      // front of index 2 must ask for index 1.
      ctx.transaction->moveNode(c.id, p.id, k < raw ? raw - 1 : raw);
    } else if (c.kind == Ref::Kind::created) {
      Node n = materialise(ctx, child);
      ctx.transaction->insertNode(p.id, raw, std::move(n));
    }
    return;
  }
  PendingNode* pp = pending(ctx, p);
  if (!pp) return;
  // A plain scene handle has no entry, so an existing scene node cannot be hung below an
  // uninserted one.
  PendingNode* cp = created_entry(ctx, child);
  if (!cp) return;
  // A node attached below itself would make the created structure a cycle,
  // which no insertion could ever finish: such an attachment is refused.
  for (std::uint64_t up = parent; up != 0;) {
    // The walk starts at the parent itself, so attaching a node to itself is refused as well. If A
    // holds B, appending A to B visits B, then A, which equals the child, and stops before
    // anything changes.
    if (up == child) return;
    const PendingNode* e = created_entry(ctx, up);
    up = e ? e->parent : 0;
  }
  // A created node has one parent at a time, so it leaves the old parent's list before joining the
  // new one; otherwise it would be materialised twice.
  if (cp->parent != 0) {
    if (PendingNode* old = created_entry(ctx, cp->parent)) {
      auto it = std::find(old->children.begin(), old->children.end(), child);
      if (it != old->children.end()) old->children.erase(it);
    }
  }
  pp = &ctx.created[p.id];
  if (position >= 0 && static_cast<std::size_t>(position) < pp->children.size())
    pp->children.insert(pp->children.begin() + position, child);
  else
    pp->children.push_back(child);
  ctx.created[child - kCreatedBase].parent = parent;
}

// Takes text from the immediate children alone, unlike eff_text, which also gathers the text of
// nested elements.
void append_direct_text(const Node& n, std::string& out) {
  for (const Node& c : n.children)
    if (c.kind == NodeKind::text) out += decode_entities(c.text.view());
}

}  // namespace

// Builds an attribute as it would stand in markup, with a leading space and double quotes, and
// marks it dirty. The value is stored exactly as given.
Attr written_attr(std::string_view name, std::string_view value) {
  Attr a;
  a.set_lead(" ");
  a.name = SmallString(name);
  a.value = SmallString(value);
  a.has_value = true;
  a.quote = '"';
  a.dirty = true;
  return a;
}

// The one place where handles are interpreted. Below kCreatedBase a handle is the scene nid
// itself; from there up it is a table index plus the base. The meaning of id follows kind: a table
// index for created, a nid for scene. Zero, an unknown index or a nid the scene no longer has
// gives the empty Ref.
Ref resolve(RunCtx& ctx, std::uint64_t handle) {
  Ref r;
  if (handle == 0 || !ctx.scene) return r;
  std::uint64_t nid = handle;
  if (handle >= kCreatedBase) {
    const std::uint64_t index = handle - kCreatedBase;
    if (index >= ctx.created.size()) return r;
    // A zero nid marks an entry not yet inserted. Once it is set, the scene alone answers, so an
    // inserted node that was later removed resolves to nothing and does not become pending again.
    if (ctx.created[index].nid == 0) {
      r.kind = Ref::Kind::created;
      r.id = index;
      return r;
    }
    nid = ctx.created[index].nid;
  }
  if (Node* n = ctx.scene->findNode(nid)) {
    r.kind = Ref::Kind::scene;
    r.id = nid;
    r.node = n;
  }
  return r;
}

// The result is a copy of handles that resolve accepts, nids for scene nodes and table handles for
// created ones, so callers may edit the tree while walking it.
std::vector<std::uint64_t> element_children(RunCtx& ctx, const Ref& r) {
  std::vector<std::uint64_t> out;
  if (r.kind == Ref::Kind::scene) {
    for (const Node& c : r.node->children)
      if (c.is_element()) out.push_back(c.nid);
  } else if (r.kind == Ref::Kind::created) {
    out = ctx.created[r.id].children;
  }
  return out;
}

// For a scene node this is the decoded text of the whole subtree in document order; for a created
// node it is the entry's own text, without that of its created children.
std::string eff_text(RunCtx& ctx, const Ref& r) {
  if (r.kind == Ref::Kind::created) return ctx.created[r.id].text;
  std::string out;
  if (r.kind != Ref::Kind::scene) return out;
  detail::preorder(*r.node, [&](const Node& n, const Node*, std::size_t) {
    if (n.kind == NodeKind::text) out += decode_entities(n.text.view());
    return n.is_element() || n.kind == NodeKind::document ? Visit::descend : Visit::skip_children;
  });
  return out;
}

std::string local_tag(RunCtx& ctx, const Ref& r) {
  if (r.kind == Ref::Kind::scene) return r.node->is_element() ? std::string(local_name(r.node->name.view())) : "";
  if (r.kind == Ref::Kind::created) return std::string(local_name(ctx.created[r.id].tag));
  return {};
}

// Created attributes are compared by local name, so a prefixed and an unprefixed spelling find the
// same entry, and the first match in list order wins. An absent attribute gives nullopt, which
// differs from an empty value.
std::optional<std::string> ref_attr(RunCtx& ctx, const Ref& r, std::string_view name) {
  if (r.kind == Ref::Kind::scene) return find_attr_value(*r.node, name);
  if (r.kind == Ref::Kind::created) {
    const std::string_view want = local_name(name);
    for (const auto& [n, v] : ctx.created[r.id].attributes)
      if (local_name(n) == want) return v;
  }
  return std::nullopt;
}

// The handle encodes the entry's index, so entries must keep their places in the table for as long
// as scripts hold handles.
std::uint64_t scene_create(RunCtx& ctx, std::string tag) {
  ctx.created.push_back(PendingNode{std::move(tag), {}, {}, 0, {}, 0});
  return kCreatedBase + (ctx.created.size() - 1);
}

// The allocator is built from the scene on first use and then kept for the run, so successive
// calls draw on the same one. The gradient functions take their ids here too.
std::string scene_next_id(RunCtx& ctx) {
  if (!ctx.ids) ctx.ids = std::make_unique<IdAllocator>(*ctx.scene);
  return ctx.ids->next();
}

std::optional<std::string> scene_get_attr(RunCtx& ctx, std::uint64_t h, std::string_view name) {
  return ref_attr(ctx, resolve(ctx, h), name);
}

void scene_set_attr(RunCtx& ctx, std::uint64_t h, std::string_view name, std::string_view value) {
  const Ref r = resolve(ctx, h);
  if (r.kind == Ref::Kind::scene) {
    if (ctx.transaction && r.node->is_element()) ctx.transaction->setAttr(r.id, name, value);
  } else if (PendingNode* p = pending(ctx, r)) {
    const std::string_view want = local_name(name);
    for (auto& [n, v] : p->attributes)
      if (local_name(n) == want) {
        // Replaces the value but keeps the name as first written, so setting a second spelling
        // does not add a duplicate attribute.
        v = std::string(value);
        return;
      }
    p->attributes.emplace_back(std::string(name), std::string(value));
  }
}

void scene_remove_attr(RunCtx& ctx, std::uint64_t h, std::string_view name) {
  const Ref r = resolve(ctx, h);
  if (r.kind == Ref::Kind::scene) {
    // For the transaction, a nullopt value means that the attribute goes away, as opposed to being
    // set to an empty string.
    if (ctx.transaction && r.node->is_element()) ctx.transaction->setAttr(r.id, name, std::nullopt);
  } else if (PendingNode* p = pending(ctx, r)) {
    const std::string_view want = local_name(name);
    auto it = std::find_if(p->attributes.begin(), p->attributes.end(),
                           [&](const auto& kv) { return local_name(kv.first) == want; });
    if (it != p->attributes.end()) p->attributes.erase(it);
  }
}

void scene_append(RunCtx& ctx, std::uint64_t parent, std::uint64_t child) { insert_at(ctx, parent, child, -1); }

// Works out the reference's place among the parent's element children and leaves the rest to
// insert_at. A zero reference, or one that is not a child of this parent, keeps position at -1 and
// so appends.
void scene_insert_before(RunCtx& ctx, std::uint64_t parent, std::uint64_t child, std::uint64_t reference) {
  std::int64_t position = -1;
  if (reference != 0) {
    const Ref ref = resolve(ctx, reference);
    // A created node that has been inserted can be known by two numbers, its table handle and its
    // nid. Both sides are reduced to the nid where there is one, so either number finds the same
    // child.
    const std::uint64_t want = ref.kind == Ref::Kind::scene ? ref.id : reference;
    const std::vector<std::uint64_t> kids = element_children(ctx, resolve(ctx, parent));
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const Ref k = resolve(ctx, kids[i]);
      const std::uint64_t have = k.kind == Ref::Kind::scene ? k.id : kids[i];
      if (ref && have == want) {
        position = static_cast<std::int64_t>(i);
        break;
      }
    }
  }
  insert_at(ctx, parent, child, position);
}

// An uninserted node is just detached: its entry stays, and the script can append it elsewhere
// through the same handle. A pending node without a parent is left alone.
void scene_remove(RunCtx& ctx, std::uint64_t h) {
  const Ref r = resolve(ctx, h);
  if (r.kind == Ref::Kind::scene) {
    if (ctx.transaction) ctx.transaction->removeNode(r.id);
  } else if (PendingNode* p = pending(ctx, r)) {
    if (p->parent == 0) return;
    if (PendingNode* old = created_entry(ctx, p->parent)) {
      auto it = std::find(old->children.begin(), old->children.end(), h);
      if (it != old->children.end()) old->children.erase(it);
    }
    ctx.created[r.id].parent = 0;
  }
}

// The copy starts as an uninserted created node whatever the source was, so cloning needs no
// transaction. A handle that resolves to nothing still yields a new entry, with an empty tag.
std::uint64_t scene_clone(RunCtx& ctx, std::uint64_t h, bool deep) {
  const Ref r = resolve(ctx, h);
  const std::uint64_t copy = scene_create(ctx, local_tag(ctx, r));
  PendingNode entry;
  if (r.kind == Ref::Kind::created) {
    entry.attributes = ctx.created[r.id].attributes;
    entry.text = ctx.created[r.id].text;
  } else if (r.kind == Ref::Kind::scene) {
    for (const Attr& a : r.node->attrs) entry.attributes.emplace_back(a.name.str(), a.value.str());
    // A deep copy keeps only its own direct text: its children carry theirs,
    // and the whole text content on top would show the text twice.
    if (deep)
      append_direct_text(*r.node, entry.text);
    else
      entry.text = eff_text(ctx, r);
  }
  // The entry is filled through its index because scene_clone appends to the table when it
  // recurses, and a reference taken earlier might not survive that.
  ctx.created[copy - kCreatedBase].attributes = std::move(entry.attributes);
  ctx.created[copy - kCreatedBase].text = std::move(entry.text);
  if (deep && r) {
    for (std::uint64_t k : element_children(ctx, r)) {
      const std::uint64_t kid = scene_clone(ctx, k, true);
      ctx.created[copy - kCreatedBase].children.push_back(kid);
      ctx.created[kid - kCreatedBase].parent = copy;
    }
  }
  return copy;
}

}  // namespace svgscene
