#include "tests/fuzz/mp3_mutations.h"

#include <algorithm>

namespace cadenza::fuzz {

namespace {

Bytes random_bytes(Random& r, std::size_t count) {
  Bytes out(count);
  for (auto& b : out) b = static_cast<uint8_t>(r.next());
  return out;
}

// Random bytes with the look of a compressed cover picture: a PNG signature, then noise
// with pieces of MP3 frames in it (smpeg searches tags for frames).
Bytes picture_like(Random& r, const std::vector<Bytes>& corpus, std::size_t count) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  while (out.size() < count) {
    if (r.one_in(4)) {
      const Bytes& other = corpus[r.below(corpus.size())];
      const std::size_t at = r.below(other.size()), n = std::min(other.size() - at, 1 + r.below(2000));
      out.insert(out.end(), other.begin() + std::ptrdiff_t(at), other.begin() + std::ptrdiff_t(at + n));
    } else {
      const Bytes noise = random_bytes(r, 1 + r.below(3000));
      out.insert(out.end(), noise.begin(), noise.end());
    }
  }
  out.resize(count);
  return out;
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

Bytes id3v2_header(uint32_t size_field, uint8_t flags, bool syncsafe) {
  Bytes h = {'I', 'D', '3', 3, 0, flags};
  for (int shift = syncsafe ? 21 : 24; shift >= 0; shift -= syncsafe ? 7 : 8)
    h.push_back(static_cast<uint8_t>(syncsafe ? (size_field >> shift) & 0x7F : size_field >> shift));
  return h;
}

Bytes with_tags(const Bytes& file, const std::vector<Bytes>& corpus, Random& r) {
  Bytes out;
  const std::size_t tags = r.one_in(3) ? 2 + r.below(2) : 1;
  for (std::size_t t = 0; t < tags; ++t) {
    const std::size_t body = r.below(20000);
    const uint8_t flags = r.one_in(4) ? 0x10 : 0;
    uint32_t declared = uint32_t(body);
    bool syncsafe = true;
    switch (r.below(6)) {
      case 0: break;                                                             // its own size
      case 1: declared = uint32_t(r.below(body + 1)); break;                     // too small
      case 2: declared = uint32_t(body + file.size() + r.below(100000)); break;  // past the end
      case 3: declared = uint32_t(body + r.below(file.size() + 1)); break;       // into the frames
      case 4:
        declared = uint32_t(r.next());
        syncsafe = r.one_in(2);
        break;  // any bits, even not syncsafe
      default: declared = 0; break;
    }
    append(out, id3v2_header(declared, flags, syncsafe));
    append(out, r.one_in(2) ? picture_like(r, corpus, body) : random_bytes(r, body));
    if (flags) append(out, Bytes{'3', 'D', 'I', 3, 0, flags, 0, 0, 0, 0});
  }
  // The frames, now and then from inside a frame.
  const std::size_t from = r.one_in(4) ? r.below(std::min<std::size_t>(file.size(), 2000)) : 0;
  out.insert(out.end(), file.begin() + std::ptrdiff_t(from), file.end());
  return out;
}

Bytes with_tail(const Bytes& file, const std::vector<Bytes>& corpus, Random& r) {
  Bytes out = file;
  switch (r.below(3)) {
    case 0: append(out, random_bytes(r, 1 + r.below(5000))); break;
    case 1: {  // the start of a frame of another file, cut
      const Bytes& other = corpus[r.below(corpus.size())];
      out.insert(out.end(), other.begin(),
                 other.begin() + std::ptrdiff_t(1 + r.below(std::min<std::size_t>(other.size(), 3000))));
      break;
    }
    default: {  // a broken tag: the id of one, then noise
      static const char* ids[] = {"TAG", "APETAGEX", "ID3", "3DI", "LYRICSBEGIN"};
      const std::string id = ids[r.below(std::size(ids))];
      out.insert(out.end(), id.begin(), id.end());
      append(out, random_bytes(r, r.below(300)));
      break;
    }
  }
  return out;
}

Bytes damaged_inside(const Bytes& file, Random& r) {
  Bytes out = file;
  const std::size_t at = r.below(out.size());
  const std::size_t n = 1 + r.below(512);
  switch (r.below(3)) {
    case 0: {
      const Bytes noise = random_bytes(r, n);
      out.insert(out.begin() + std::ptrdiff_t(at), noise.begin(), noise.end());
      break;
    }
    case 1:
      for (std::size_t i = at; i < std::min(out.size(), at + n); ++i) out[i] = static_cast<uint8_t>(r.next());
      break;
    default: out.erase(out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(std::min(out.size(), at + n)));
  }
  return out;
}

}  // namespace

const std::vector<std::string>& mp3_mutation_classes() {
  static const std::vector<std::string> classes = {"truncation", "tags", "prefix", "tail", "inside", "flips"};
  return classes;
}

Bytes mutate_mp3(const std::string& damage, const Bytes& file, const std::vector<Bytes>& corpus, Random& r) {
  if (damage == "truncation") return Bytes(file.begin(), file.begin() + std::ptrdiff_t(r.below(file.size())));
  if (damage == "tags") return with_tags(file, corpus, r);
  if (damage == "prefix") {
    Bytes out = random_bytes(r, 1 + r.below(r.one_in(4) ? 20000 : 2000));
    append(out, file);
    return out;
  }
  if (damage == "tail") return with_tail(file, corpus, r);
  if (damage == "inside") return damaged_inside(file, r);
  Bytes out = file;  // flips
  for (std::size_t i = 1 + r.below(16); i > 0; --i) {
    const std::size_t at = r.below(out.size());
    out[at] = static_cast<uint8_t>(out[at] ^ (1u << r.below(8)));
  }
  return out;
}

}  // namespace cadenza::fuzz
