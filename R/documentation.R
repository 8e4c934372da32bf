# Help pages of the package, written as roxygen2 comments.
#
# The functions themselves live in R/wrappers.R, which the wrapper generator
# writes from the native routine table (`make wrappers`) and which is never
# edited by hand. Each page here is therefore a `NULL` block that names the
# functions it documents (`@name`, `@aliases`), gives their `@usage` and
# exports them (`@export <name>`).
#
# After editing, regenerate man/ and NAMESPACE from the package root:
#
#     Rscript -e 'roxygen2::roxygenise(load_code = roxygen2::load_source)'
#
# (load_source defines the R functions without compiling the C++ code; the
# pages do not depend on how the code is loaded.) tests/testthat/
# test-documentation.R fails when the committed man/ or NAMESPACE is not what
# these comments generate.

#' vellumkite: strict artifact decoding with canonical digests
#'
#' vellumkite reads artifacts (files of data) strictly against a recipe that
#' declares what they must contain, says precisely what is wrong when a file
#' departs from it, and digests the decoded data in one canonical form so that
#' two decodings can be compared.
#'
#' @section What this build does:
#' * [vk_decode()] decodes delimited text (CSV, TSV, semicolon-separated),
#'   plain or compressed with gzip or bzip2, with the decoders
#'   `"delimited-text"` and `"delimited-text-v3"`, LIBSVM feature files
#'   alone or as a training/test pair (`"libsvm"`, `"libsvm-split"`),
#'   hypergraphs in the HIF JSON format (`"hif"`), and graphs given as a node
#'   table and an edge table (`"graph-tables"`).
#' * Decoded data comes back as a list of *logical components*, typed
#'   vectors with one validity flag per value (see
#'   [vellumkite_logical_component]).
#' * [vk_canonical()] encodes components, decoded or built by hand in R, in
#'   the canonical byte form or gives its SHA-256 digest; [vk_decode()] gives
#'   the same digest on request.
#' * Everyday R functions on top of the routines: [vk_read_delim()],
#'   [vk_read_libsvm()] and [vk_read_graph_tables()] read a file straight into
#'   a data frame, a sparse matrix or graph tables and raise failures as R
#'   conditions ([vk_value()]); [vk_guess_columns()] proposes the columns of
#'   a delimited file for [vk_read_delim()]; [vk_as_data_frame()],
#'   [vk_as_libsvm()], [vk_as_graph_frames()], [vk_as_igraph()] and
#'   [vk_hif_incidence()] convert results at hand; [vk_digest()] digests a data frame built in R;
#'   [vk_decode_many()] decodes many artifacts, in parallel if asked.
#' * Auxiliary routines: [vk_http_gzip()] inflates a gzip-coded HTTP body,
#'   [vk_parse_binary64()] reads one number by the decoders' own grammar,
#'   [vk_store_file_status()] classifies a path; the capability probes
#'   ([vk_supports]) and the format validators ([vk_validate]) tell which
#'   optional features this build offers (none of them, for now).
#'
#' @section The result envelope:
#' Every routine except the capability probes and [vk_store_file_status()]
#' returns an *envelope*: a list with the three elements `value`, `category`
#' and `message`, in this order.
#'
#' | Element    | On success          | On failure                                  |
#' |------------|---------------------|---------------------------------------------|
#' | `value`    | the result          | `NULL`                                      |
#' | `category` | `NULL`              | one string, the failure category (below)    |
#' | `message`  | `NULL`              | one string, the message that names the fault |
#'
#' So `is.null(result$category)` tells success from failure. A failure is
#' returned, never thrown: a bad file, a bad recipe or an interrupt does not
#' raise an R error. Messages are lower-case English without a final period;
#' a token or a key quoted in a message stands between single quotes,
#' exactly as it was found (`"invalid int64 value 'x' at row 3, column 'age'"`).
#'
#' @section Failure categories:
#' * `"unsupported-decoder"`: the request asks for something this build does
#'   not do: an unknown decoder name or a wrong number of paths for the
#'   decoder, an unknown compression or a ZIP member, a recipe that the
#'   decoder rejects as a whole (`"invalid delimited-text recipe"`), and the
#'   answers of the format validators.
#' * `"decode"`: the content of an artifact breaks its format or its recipe
#'   (a bad token, a wrong field count, a damaged gzip stream, ...), or a
#'   decoded value cannot be represented in R.
#' * `"decoded-integrity"`: the request data has the wrong form: the
#'   `options` list and its fields, `"invalid artifact inputs"`, components
#'   handed to [vk_canonical()] that cannot be read or are not well formed.
#' * `"cache"`: an artifact could not be opened because the file does not
#'   exist or access to it is denied
#'   (`"No such file or directory (os error 2)"`). Other operating-system errors while opening or reading a file are
#'   `"decode"` failures.
#' * `"interrupted"`: the user pressed the interrupt key while the library was
#'   working; the message is `"interrupted"`. R itself does not signal an
#'   interrupt condition in that case. This includes waiting on a FIFO, a
#'   pipe or a device whose writer is slow or absent: the library waits in
#'   short slices and stops within a fraction of a second.
#'
#' When memory runs out during a call (an allocation of the native library
#' fails), the call raises the R error
#' `"vk_decode: memory ran out (the native library could not allocate what the call needed)"`
#' (with the routine's name) and releases everything it held; the session
#' can go on.
#'
#' @section Argument errors:
#' Arguments of the wrong shape raise an ordinary R error before anything is
#' read, and no envelope is returned. The messages are:
#'
#' | Argument form   | Error when                                   | Message                          |
#' |-----------------|----------------------------------------------|----------------------------------|
#' | a single string | `NA`                                         | `"Must not be NA."`                |
#' |                 | length 0                                     | `"Expected non zero length"`       |
#' |                 | another type                                 | `"Expected Strings got <value>"`   |
#' |                 | longer than 1                                | `"Expected Scalar, got <value>"`   |
#' | strings         | not a character vector or factor             | `"Expected Strings got <value>"`   |
#' |                 | an `NA` element                              | `"Must not be NA."`                |
#' | a list          | not a list (`NULL` is an empty list)        | `"Expected List got <value>"`      |
#' | a flag          | `NA`                                         | `"Must not be NA."`                |
#' |                 | not a logical vector                         | `"Expected Logicals got <value>"`  |
#' |                 | length 0                                     | `"Expected non zero length"`       |
#' |                 | longer than 1                                | `"Expected Scalar, got <value>"`   |
#' | raw bytes       | not a raw vector                             | `"Expected Raw got <value>"`       |
#'
#' Arguments are checked from the first to the last; the first bad one is
#' reported.
#'
#' @section Internal faults:
#' A broken invariant inside the library is raised as an R error too. Set the
#' environment variable `VELLUMKITE_FAULT_REPORT` to `1` or `true` to have
#' such faults also printed, with their source location, to standard error.
#'
#' @seealso `vignette("vellumkite")` walks through a decoding task from the
#'   recipe to the digest.
#' @useDynLib vellumkite, .registration = TRUE
"_PACKAGE"

#' Decode an artifact against a recipe
#'
#' `vk_decode()` reads one artifact (a file, plain or compressed) strictly
#' against a recipe, the `options` list, that declares what the file must
#' contain. It returns the content as typed columns, the logical components,
#' and on request their canonical digest. Any departure from the recipe ends
#' the decoding with a message that names the fault; no partial result is
#' ever returned.
#'
#' @usage vk_decode(decoder, paths, compressions, options, hash)
#'
#' @param decoder The decoder name, a single string, compared exactly (no
#'   case folding): `"delimited-text"`, `"delimited-text-v3"`, `"libsvm"`,
#'   `"libsvm-split"`, `"hif"` or `"graph-tables"`.
#'   See the section *Decoders*.
#' @param paths A character vector of artifact paths (a factor is read by its
#'   labels). Relative paths resolve against the working directory. The
#'   delimited-text decoders and `"libsvm"` read the first path only; further
#'   paths are accepted and never opened. `"libsvm-split"` takes exactly two
#'   (training, then test), and so does `"graph-tables"` (the node table, then
#'   the edge table); `"hif"` takes exactly one.
#' @param compressions A character vector with one compression name per path,
#'   at the same position: `"none"`, `"gzip"` or `"bzip2"`. See the section
#'   *Compressions*.
#' @param options The recipe: a named list of the keys the decoder asks for
#'   (section *The delimited-text recipe*). `NULL` counts as an empty list.
#' @param hash `TRUE` to compute the canonical digest of the decoded
#'   components, `FALSE` not to.
#'
#' @return An envelope `list(value, category, message)` (see
#'   [vellumkite-package]).
#'
#'   On success `category` and `message` are `NULL` and `value` is a list of
#'   two elements:
#'   * `components`: an unnamed list of components in the decoder's order:
#'     for delimited text one per declared column, in declared order; the
#'     sections of the other decoders say what theirs return. Each is a list
#'     of class `"vellumkite_logical_component"` with the elements `name`,
#'     `kind` (`"vector"`, or `"sparse_matrix"` for LIBSVM features),
#'     `logical_type` and the values; see [vellumkite_logical_component] for
#'     the R type of each element.
#'   * `canonical_digest`: when `hash` is `TRUE`, one string of 64 lower-case
#'     hexadecimal digits, the SHA-256 digest of the canonical encoding of the
#'     components (the same as `vk_canonical(components, TRUE)$value`); when
#'     `hash` is `FALSE`, `NULL`. The components are the same either way.
#'
#'   On failure `value` is `NULL` and `category` is one of:
#'   * `"unsupported-decoder"`: `"unsupported decoder or inputs"` (a decoder
#'     this build does not have, or a wrong number of paths),
#'     `"unsupported artifact compression"`,
#'     `"ZIP members require an updated native library"`,
#'     `"invalid delimited-text recipe"`;
#'   * `"decode"`: the artifact breaks its format or the recipe (the sections
#'     below give the messages), or its compressed data is damaged, or a
#'     decoded string holds a NUL byte
#'     (`"R cannot represent embedded NUL in strings"`);
#'   * `"decoded-integrity"`: the request is malformed:
#'     `"invalid artifact inputs"` (no path, or `paths` and `compressions` of
#'     different lengths)
#'     or a recipe key that is missing or of the wrong form;
#'   * `"cache"`: the first artifact does not exist or cannot be accessed;
#'   * `"interrupted"`: the user interrupted R during the decoding.
#'
#' @section Decoders:
#'
#' | `decoder`             | Paths          | In this build                                     |
#' |-----------------------|----------------|---------------------------------------------------|
#' | `"delimited-text"`    | 1 or more      | decodes delimited text with a header line (version 1) |
#' | `"delimited-text-v3"` | 1 or more      | decodes delimited text with preamble lines and an optional header (version 3) |
#' | `"libsvm"`            | 1 or more      | decodes a LIBSVM file into a sparse matrix and labels |
#' | `"libsvm-split"`      | exactly 2      | decodes a training and a test LIBSVM file         |
#' | `"hif"`               | exactly 1      | decodes a HIF hypergraph document                 |
#' | `"graph-tables"`      | exactly 2      | decodes a node table and an edge table as one graph |
#'
#' Any other name answers with the category `"unsupported-decoder"` and the
#' message `"unsupported decoder or inputs"` (`"DELIMITED-TEXT"`, `"csv"`). Their
#' sections will be added here when they land. Before the decoder is chosen,
#' an empty `paths`, or `paths` and `compressions` of different lengths, fail
#' with `"invalid artifact inputs"` (category `"decoded-integrity"`),
#' whatever the decoder name.
#'
#' @section The delimited-text recipe:
#' Both delimited-text decoders read the keys below from `options`. **No key
#' has a default**: a key that is absent fails with `"missing field '<key>'"`
#' (for example `"missing field 'missing_values'"`), category
#' `"decoded-integrity"`. Keys the decoder does not ask for are ignored; when
#' a key appears twice, the first one counts.
#'
#' * `columns`: a list of column lists, one per column in the order of the
#'   fields, each `list(name = "<name>", type = "<type>")` with two single
#'   strings: the column's name, as the header writes it, and its type name,
#'   `"float64"`, `"int64"`, `"string"` or `"bool"`, exactly so (section
#'   *Types and tokens*). Each column becomes one component of that name and
#'   type.
#' * `delimiter`: a single string of exactly one byte, the byte that
#'   separates fields: `","`, `";"` or a tab (`"\t"`).
#' * `missing_values`: a character vector of the field texts that mean
#'   "missing" (section *Missing values*), or `NULL` for none. The key must be
#'   present even when nothing is missing.
#' * `header` (version 3 only): `TRUE` or `FALSE`, whether a header line
#'   follows the preamble.
#' * `skip_lines` (version 3 only): a whole number from 0 to 4294967295 (a
#'   double or an integer), the number of preamble lines before the header or
#'   the data.
#'
#' Malformed keys fail with category `"decoded-integrity"`:
#' * `columns`: not a list: `"expected columns"`; an element that is not a
#'   list: `"invalid column"`; an element without `name` or `type`:
#'   `"missing field 'name'"`, `"missing field 'type'"`; a `name` or `type` that
#'   is not a single non-missing string: `"expected a nonmissing string"`; an
#'   unknown type name (`"double"`, `"Int64"`): `"unsupported logical type"`.
#' * `delimiter`: not a single non-missing string:
#'   `"expected a nonmissing string"`; not exactly one byte long (`""`,
#'   `",,"`, a character that takes
#'   two bytes in UTF-8): `"invalid delimiter"`.
#' * `missing_values`: not a character vector, a factor or `NULL`:
#'   `"expected strings"`. An `NA` element stands for the two letters `NA`.
#' * `header`: not `TRUE` or `FALSE` (`1`, `"TRUE"`, `NA`):
#'   `"expected header to be a boolean"`.
#' * `skip_lines`: not a number: `"expected numeric values"`; not of length 1:
#'   `"dimension must be a scalar"`; negative, fractional or not finite:
#'   `"dimension or index is outside R's exact integer range"`; above
#'   4294967295: `"skip_lines exceeds uint32"`.
#'
#' The keys are read in the order `columns`, `delimiter`, `missing_values`
#' (version 3 reads `header` and `skip_lines` first), and the first bad key
#' is reported. Then the recipe as a whole is checked, before anything is
#' read from the artifact, and rejected with `"invalid delimited-text recipe"`
#' (category `"unsupported-decoder"`) when the delimiter is not a comma, a
#' semicolon or a tab, when there is no column, when a column name is empty
#' or two column names are equal, or when a missing value is listed twice.
#' Column names are otherwise free.
#'
#' What is checked first: version 1 opens the artifact before it reads any
#' key, so a missing file or an unknown compression is reported before a bad
#' recipe; version 3 reads `header` and `skip_lines` before it opens the
#' artifact. A damaged compressed file is noticed only when its data is read.
#'
#' @section Types and tokens:
#' Every field of a data record is a token of its column's type. The grammar
#' is strict: no surrounding blanks, no locale, no special words, and
#' anything outside it is an error, never a silent conversion.
#'
#' * `"float64"`, an R double: an optional minus sign; an integer part of
#'   one or more digits, with no leading zero unless it is the single digit
#'   `0`; optionally a full stop and one or more digits; optionally `e` or
#'   `E`, an optional sign and one or more digits. So `0`, `-0.25`, `1E5`,
#'   `1e-5` and `1.5E+10` are accepted; `+1`, `.5`, `5.`, `1.e5`, `01`,
#'   \code{1e}, \code{1e+}, \code{1,5}, `0x10`, `inf`, `NaN`, `Infinity` and
#'   ` 1` (with a blank) are not: `"invalid float64 value '<token>'"`. The
#'   value is the double nearest to the decimal number written, rounded
#'   correctly (ties to even) however many digits it has. A number too large
#'   for a double (`1e309`) fails with `"non-finite float64 value '<token>'"`;
#'   one too small for any nonzero double (`1e-400`) reads as zero, and `-0`
#'   as negative zero. Not-a-number and infinities cannot be written.
#' * `"int64"`, decimal text in R: an optional minus sign, then one or more
#'   digits with no leading zero (`0` itself, and `-0`, are fine), from
#'   -9223372036854775808 to 9223372036854775807. A leading plus (`+5`) is
#'   refused, and so are `00`, `-01`, `1.0` and `1e3`:
#'   `"invalid int64 value '<token>'"`. A well-formed number beyond the range
#'   (any twenty digits or more) fails with
#'   `"int64 value is out of range: '<token>'"`. R has no 64-bit integer
#'   type, so the values come back as text (`"9223372036854775807"`, `"-7"`);
#'   use a package for 64-bit integers, or `as.numeric()` when the values
#'   are within 2^53, to compute with them.
#' * `"string"`, an R character vector: any text, the empty text included,
#'   exactly as it stands after quote removal (no trimming).
#' * `"bool"`, an R logical vector: exactly `true` or `false`. `TRUE`,
#'   `True`, `T`, `1`, `yes` and the empty field are refused:
#'   `"invalid bool value '<token>'"`.
#'
#' A bad field is reported with its place: the token message followed by
#' \code{ at row <row>, column '<name>'}, where row 1 is the first data record
#' (the header and preamble lines are not counted), for example
#' `"invalid int64 value 'x' at row 3, column 'age'"`. The first bad field from
#' the left is the one reported.
#'
#' @section Missing values:
#' A field is missing when its text, after quote removal, is exactly one of
#' `missing_values`: the comparison is byte for byte, case-sensitive and
#' without trimming, and it is made before the field is parsed. With
#' `missing_values = c("NA", "")`, the fields `NA`, `"NA"` (quoted), an empty
#' field and `""` are missing, while `na`, ` NA` and `N/A` are not (in a
#' `"string"` column they are ordinary text; in an `"int64"` column they fail).
#' A missing field has `FALSE` in `valid` and a placeholder in `values`: `0`
#' for float64, `"0"` for int64, `""` for string, `FALSE` for bool; no value
#' is ever `NA`. With `missing_values = NULL` nothing is missing, every
#' `valid` flag is `TRUE`, and `NA` in a number column is a bad token.
#'
#' @section Records and quoting:
#' * A line feed ends a record; a carriage return right before it is dropped,
#'   so LF and CR LF line ends both work. Any other carriage return, inside
#'   quotes or not (including a CR at the very end of the file), fails with
#'   `"bare carriage return at record <N>"`. Records never span lines.
#' * The artifact must be UTF-8: a line that is not fails with
#'   `"invalid UTF-8 at record <N>"`. A UTF-8 byte-order mark at the start of
#'   the file is refused with `"artifact has a UTF-8 byte-order mark"`, even
#'   when the first line is a preamble line.
#' * No record may be longer than 2147483647 bytes, the longest string R can
#'   hold: a longer one fails with
#'   `"record longer than 2147483647 bytes at record <N>"` as soon as its
#'   bytes pass the limit, so a source that never ends a line (`/dev/zero`,
#'   a decompression bomb) stops there, and it can be interrupted meanwhile.
#'   This holds for LIBSVM records too.
#' * Record numbers \code{<N>} count every line from 1, preamble and header lines
#'   included; row numbers count data records only.
#' * Fields are split at the delimiter. A field that begins with a double
#'   quote is quoted: it runs to the closing quote, may contain the delimiter,
#'   and writes a double quote as two (\code{"a ""b"", c"} reads as \code{a "b", c}).
#'   A quote inside an unquoted field (also after a leading blank) fails with
#'   `"quote inside unquoted field"`; a closing quote followed by anything but
#'   the delimiter fails with `"closing quote has a trailing suffix"`; a quote
#'   left open at the end of the line fails with `"unterminated quoted field"`.
#'   Blanks are part of the field.
#' * A trailing delimiter is followed by one empty field, and an empty line
#'   is one empty field; a line feed at the very end of the file does not
#'   start another record. Every data record must have exactly one field per
#'   column, else `"data record has the wrong number of fields"`.
#'
#' @section Versions 1 and 3:
#' * `"delimited-text"` (version 1): the first line is the header. It must
#'   have one field per column, field *i* equal to the name of column *i*
#'   (exact, case-sensitive, after quote removal), else
#'   `"artifact header does not match declared columns"`. An artifact with no
#'   line at all fails with `"delimited artifact is empty"`; one with only the
#'   header gives empty components.
#' * `"delimited-text-v3"` (version 3) also needs `header` and `skip_lines`.
#'   It first skips `skip_lines` preamble lines: they must pass the record
#'   checks (carriage return, byte-order mark, UTF-8) but are otherwise
#'   ignored, so they may hold any text. If the file ends sooner:
#'   `"delimited artifact ended in the preamble"`. With `header = TRUE` the
#'   next line is the header, checked as in version 1
#'   (`"delimited artifact is empty"` if it is missing); with `header = FALSE`
#'   the data starts
#'   right after the preamble, and an artifact with no data gives empty
#'   components.
#'
#' Each declared column becomes one component of kind `"vector"`, with one
#' value and one `valid` flag per data record. Version 1 checks for a user
#' interrupt every 1024 rows; version 3 only before it opens the artifact and
#' after the decoding.
#'
#' @section The LIBSVM recipe:
#' `"libsvm"` and `"libsvm-split"` read LIBSVM files: one sample per line, a
#' label followed by the sample's nonzero features as `index:value` pairs,
#' with one-based indices. Their `options` hold three keys, read in this
#' order, none with a default:
#'
#' * `label_type`: `"float64"` or `"int64"`, the type of the labels (any
#'   other text fails with `"unsupported label type"`);
#' * `feature_count`: a whole number, the number of feature columns, from 1
#'   to 2^53 - 1;
#' * `target_name`: a string, the name of the label component; neither empty
#'   nor `"features"`.
#'
#' A feature count of 0, an empty target name or `"features"` fails with
#' `"invalid LIBSVM recipe"` (category `"unsupported-decoder"`). The
#' artifacts are opened before the recipe is read, so a missing file is
#' reported first.
#'
#' The reader is strict. Tokens are separated by spaces or tabs, and
#' trailing blanks are allowed; the label is read with the type's grammar
#' below, with a leading plus allowed (`+1`). Every line must be a sample:
#' an empty line or one that starts with a blank fails with
#' `"LIBSVM records must be nonblank without leading whitespace"`. There are
#' no comments and no `qid:` tokens. The failures, category `"decode"`:
#' `"invalid LIBSVM label: "` followed by the token's message,
#' `"invalid feature token"` (no colon), `"invalid feature index"` (empty,
#' signed, leading zero, not digits), `"feature index is out of range"`
#' (0, above `feature_count`, or more than 19 digits; indices are one-based,
#' so a zero-based file fails here), `"duplicate feature index"` and
#' `"feature indices must be strictly increasing"` (each index is compared
#' with the one before it on its line), `"invalid feature value: "` followed
#' by the token's message, and `"stored sparse zero is invalid"` (a value
#' that is zero, also `-0.0` and `1e-400`).
#'
#' `"libsvm"` returns two components: `"features"`, a `"sparse_matrix"` of
#' float64 values in compressed sparse row form with `rows` = the number of
#' lines, `columns` = `feature_count`, zero-based `column_indices`, and
#' `row_offsets` of length `rows + 1`; then the labels, a vector named
#' `target_name`, all valid. A line with only a label is a row with no stored
#' value. `"libsvm-split"` decodes both files with the one recipe and
#' returns `"train_features"`, `"train_<target>"`, `"test_features"` and
#' `"test_<target>"`; the training file is read whole before the test file,
#' and a failure does not say which file it came from. Memory grows with the
#' stored values and the lines, whatever `feature_count` says. The decoder
#' checks for a user interrupt every 1024 lines.
#'
#' @section The HIF recipe:
#' `"hif"` reads one JSON document in the Hypergraph Interchange Format: an
#' object with the members `"incidences"` (required), `"nodes"`, `"edges"`,
#' `"network-type"` and `"metadata"`, and no others. Its `options` hold six
#' keys, read in this order, none with a default:
#'
#' * `directed`: `TRUE` or `FALSE`. A directed recipe needs
#'   `"network-type": "directed"` and a `"direction"` of `"head"` or
#'   `"tail"` on every incidence; an undirected one accepts
#'   `"network-type": "undirected"` or none, and no `"direction"` at all.
#' * `node_id`, `edge_id`: the type name of the node IDs and of the hyperedge
#'   IDs, `"int64"` or `"string"` (the incidences' references have the same
#'   type). A JSON string is a string ID; an integer from -2^63 to 2^63 - 1
#'   an int64 ID; anything else (`1.0`, `-0`, `true`, a larger integer) is
#'   no ID.
#' * `nodes`, `hyperedges`, `incidences`: each a list of `attributes` (a
#'   list of `list(name = , type = )`, as `columns` above; may be empty) and
#'   `weight` (`TRUE` when the rows carry a `"weight"` number). The
#'   attributes are read before the weight. A row's `"attrs"` object may
#'   hold only declared attributes; a declared attribute that a row lacks,
#'   or that is `null`, is missing.
#'
#' Nodes and hyperedges that only the incidences name are added after the
#' listed ones, with their weight and attributes missing. The failures of
#' the document have the category `"decode"`: the JSON reader's own
#' (`"expected value at line 1 column 17"`: the reader is strict, with no
#' comments, no trailing commas, no byte-order mark, at most 127 levels of
#' nesting), and `"expected HIF object"`, `"unknown HIF field"`,
#' `"expected HIF metadata object"`,
#' `"HIF network type does not match recipe"`, `"missing HIF array"`,
#' `"expected HIF array"`, `"expected HIF entity object"`,
#' `"invalid HIF ID"`, `"duplicate HIF entity ID"`,
#' `"expected HIF incidence object"`,
#' `"undirected incidences cannot specify direction"`,
#' `"expected a binary64 JSON number"`, `"expected an int64 JSON value"`,
#' `"expected a JSON string"`, `"expected a JSON boolean"`,
#' `"HIF attrs must be an object"`, `"undeclared HIF attribute"`,
#' `"undeclared HIF weight"`, `"invalid topology table columns"` (an
#' attribute named like a fixed column, reported once the whole document
#' was read), `"topology IDs must be int64 or string"`,
#' `"directed incidences require head or tail"` and
#' `"duplicate hyperedge membership"`.
#'
#' The components come in this order: `"directed"`; `"nodes/id"`,
#' `"nodes/weight"` when declared, `"nodes/"` and each attribute;
#' `"hyperedges/id"`, the same; `"incidences/node"`, `"incidences/edge"`,
#' `"incidences/direction"` when directed, `"incidences/weight"` when
#' declared, `"incidences/"` and each attribute. The decoder checks for a
#' user interrupt only while it waits on a FIFO or a pipe (`"interrupted"`,
#' as for every decoder): a document is read and checked in one stretch.
#'
#' @section The graph-tables recipe:
#' `"graph-tables"` reads a graph given as two delimited-text tables, the node
#' table (first path) and the edge table (second path). Its `options` hold
#' three keys, none with a default:
#'
#' * `nodes`: the node table's delimited-text recipe, a list with the keys
#'   `columns`, `delimiter` and `missing_values` exactly as above
#'   (`"expected nodes options"` when it is not a list);
#' * `edges`: the edge table's recipe, of the same form
#'   (`"expected edges options"`);
#' * `directed`: `TRUE` or `FALSE`, recorded in the result; it changes no
#'   check (`"expected directed to be a boolean"`).
#'
#' The steps run in this order, and the first failure ends the request: open
#' the node file, read `nodes`, decode the node table, open the edge file,
#' read `edges`, decode the edge table, read `directed`, check the graph. So
#' a bad `edges` recipe is reported only once the node table has decoded.
#'
#' The node table must have a column `"id"` of type int64 or string, with no
#' missing and no repeated value. The edge table must have the columns
#' `"source"` and `"target"`, of the same type as the node `"id"`, with no
#' missing value, each naming a node; it may have its own `"id"` column
#' (int64 or string, unique, none missing). Self loops and parallel edges
#' are accepted; every other column is an attribute and is passed through.
#' IDs compare exactly: the strings `"007"` and `"7"` are two IDs. The
#' failures of these checks have the category `"decode"`:
#' `"topology table has no columns"`, `"invalid topology table columns"`,
#' `"missing topology column id"` (likewise `source`, `target`),
#' `"topology IDs cannot be null"`, `"topology IDs must be int64 or string"`,
#' `"duplicate entity ID"`, `"reference and entity ID types differ"` and
#' `"unknown entity ID in topology reference"`.
#'
#' The components come in this order: `"directed"` (bool, one row), then each
#' node column named `"nodes/"` and its name, then each edge column named
#' `"edges/"` and its name, each table in its declared column order.
#'
#' @section Compressions:
#' `"none"` reads the file as it is; `"gzip"` reads one or more gzip members
#' one after another (their contents are concatenated); `"bzip2"` reads one
#' or more bzip2 streams likewise. The names are exact and lower case; any
#' other name fails with `"unsupported artifact compression"` (category
#' `"unsupported-decoder"`), and a name that begins with \code{zip:} (a member of
#' a ZIP archive) with `"ZIP members require an updated native library"`.
#' A missing file is reported first, whatever the compression name, with the
#' category `"cache"` and the system's text
#' (`"No such file or directory (os error 2)"`).
#'
#' Damaged compressed data fails with category `"decode"` and one of the
#' messages `"invalid gzip header"`, `"gzip header field too long"`,
#' `"corrupt gzip stream does not have a matching checksum"`,
#' `"corrupt deflate stream"`,
#' `"incomplete deflate stream"`, `"unexpected end of file"` (also for an empty
#' gzip file), `"bzip2: bz2 header missing"`, `"bzip2: invalid data"`,
#' `"bzip2: sequence of operations invalid"`, `"bzip2: invalid parameters"` or
#' `"decompression not finished but EOF reached"` (also for an empty bzip2
#' file). The file is read as a stream, once, and never held whole in
#' memory.
#'
#' @seealso [vellumkite_logical_component] for the form of the components,
#'   [vk_canonical()] to digest components built in R,
#'   `vignette("vellumkite")` for a worked example.
#' @examples
#' stations <- system.file("extdata", "stations.csv", package = "vellumkite")
#' writeLines(readLines(stations))
#'
#' recipe <- list(
#'   columns = list(
#'     list(name = "station", type = "string"),
#'     list(name = "elevation_m", type = "float64"),
#'     list(name = "readings", type = "int64"),
#'     list(name = "active", type = "bool"),
#'     list(name = "note", type = "string")
#'   ),
#'   delimiter = ",",
#'   missing_values = c("NA", "")
#' )
#' result <- vk_decode("delimited-text", stations, "none", recipe, TRUE)
#' is.null(result$category)
#' components <- result$value$components
#' vapply(components, `[[`, "", "name")
#' components[[3]]$values   # int64 values come back as decimal text
#' components[[5]]$valid    # the empty note and the NA note are missing
#' result$value$canonical_digest
#'
#' # The same data compressed with gzip, and with bzip2: the same digest.
#' gz <- system.file("extdata", "stations.csv.gz", package = "vellumkite")
#' bz <- system.file("extdata", "stations.csv.bz2", package = "vellumkite")
#' vk_decode("delimited-text", gz, "gzip", recipe, TRUE)$value$canonical_digest
#' vk_decode("delimited-text", bz, "bzip2", recipe, TRUE)$value$canonical_digest
#'
#' # Version 3: a tab-separated export with two preamble lines before the
#' # header. Its content, and so its digest, is the same as above.
#' export <- system.file("extdata", "stations-export.tsv", package = "vellumkite")
#' tsv <- recipe
#' tsv$delimiter <- "\t"
#' tsv$header <- TRUE
#' tsv$skip_lines <- 2
#' vk_decode("delimited-text-v3", export, "none", tsv, TRUE)$value$canonical_digest
#'
#' # A recipe the file does not meet: the failure names the fault.
#' strict <- recipe
#' strict$columns[[3]]$type <- "bool"
#' str(vk_decode("delimited-text", stations, "none", strict, FALSE))
#' # Leaving a key out is a fault too: no key has a default.
#' strict$missing_values <- NULL
#' vk_decode("delimited-text", stations, "none", strict, FALSE)$message
#'
#' # A LIBSVM file: a sparse feature matrix and its labels.
#' svm <- system.file("extdata", "sample.svm", package = "vellumkite")
#' svm_recipe <- list(label_type = "float64", feature_count = 10, target_name = "y")
#' sparse <- vk_decode("libsvm", svm, "none", svm_recipe, FALSE)$value$components
#' str(sparse[[1]][c("rows", "columns", "row_offsets", "column_indices", "values")])
#' sparse[[2]]$values
#'
#' # A training and a test file with one recipe.
#' svm_test <- system.file("extdata", "sample-test.svm", package = "vellumkite")
#' split <- vk_decode("libsvm-split", c(svm, svm_test), c("none", "none"), svm_recipe, FALSE)
#' vapply(split$value$components, `[[`, "", "name")
#'
#' # A graph: a node table and an edge table, checked as one.
#' nodes <- system.file("extdata", "graph-nodes.csv", package = "vellumkite")
#' edges <- system.file("extdata", "graph-edges.csv", package = "vellumkite")
#' graph <- list(
#'   nodes = list(columns = list(list(name = "id", type = "int64"),
#'                               list(name = "name", type = "string"),
#'                               list(name = "elevation_m", type = "float64")),
#'                delimiter = ",", missing_values = NULL),
#'   edges = list(columns = list(list(name = "source", type = "int64"),
#'                               list(name = "target", type = "int64"),
#'                               list(name = "km", type = "float64")),
#'                delimiter = ",", missing_values = "NA"),
#'   directed = FALSE
#' )
#' decoded <- vk_decode("graph-tables", c(nodes, edges), c("none", "none"), graph, FALSE)
#' vapply(decoded$value$components, `[[`, "", "name")
#'
#' # A HIF hypergraph: node 3 and hyperedge "rail" are named only by an
#' # incidence, so they come last, with their attributes missing.
#' hif <- system.file("extdata", "sample-hif.json", package = "vellumkite")
#' hif_recipe <- list(
#'   directed = FALSE, node_id = "int64", edge_id = "string",
#'   nodes = list(attributes = list(list(name = "name", type = "string")), weight = TRUE),
#'   hyperedges = list(attributes = list(list(name = "km", type = "float64")), weight = FALSE),
#'   incidences = list(attributes = list(), weight = TRUE)
#' )
#' hypergraph <- vk_decode("hif", hif, "none", hif_recipe, FALSE)$value$components
#' vapply(hypergraph, `[[`, "", "name")
#' hypergraph[[4]]$values   # nodes/name
#' hypergraph[[4]]$valid
#'
#' # An unknown decoder name.
#' vk_decode("csv", stations, "none", list(), FALSE)$category
#' @name vk_decode
#' @export vk_decode
NULL

#' Logical components: the R form of decoded data
#'
#' A logical component is one named, typed column or matrix, with a validity
#' flag per stored value. [vk_decode()] returns a list of them, and
#' [vk_canonical()] takes such a list back, whether it came from a decoding
#' or was built by hand.
#'
#' @section The list form:
#' A component is a named list of class `"vellumkite_logical_component"` with
#' exactly these elements, in this order:
#'
#' | `kind`            | Elements |
#' |-------------------|----------|
#' | `"vector"`        | `name`, `kind`, `logical_type`, `values`, `valid` |
#' | `"dense_matrix"`  | `name`, `kind`, `logical_type`, `rows`, `columns`, `values`, `valid` |
#' | `"sparse_matrix"` | `name`, `kind`, `logical_type`, `rows`, `columns`, `row_offsets`, `column_indices`, `values` |
#'
#' | Element          | R type | Content |
#' |------------------|--------|---------|
#' | `name`           | character, length 1 | the component's name, nonempty and unique within one list |
#' | `kind`           | character, length 1 | `"vector"`, `"dense_matrix"` or `"sparse_matrix"` |
#' | `logical_type`   | character, length 1 | `"float64"`, `"int64"`, `"string"` or `"bool"` |
#' | `rows`, `columns`| double, length 1 | the matrix dimensions |
#' | `row_offsets`, `column_indices` | double vectors | the compressed sparse row structure (below) |
#' | `values`         | double, character or logical (below) | one element per stored value |
#' | `valid`          | logical, never `NA` | `TRUE` where the value is real, `FALSE` where it is missing |
#'
#' `values` is a double vector for `"float64"`, a character vector for
#' `"int64"` and `"string"`, and a logical vector for `"bool"`.
#' A missing value has `FALSE` in `valid`; its slot in `values` holds a
#' placeholder, `0`, `"0"`, `""` or `FALSE` by type, never `NA`. An `int64`
#' value is written as decimal text because R has no 64-bit integer type:
#' `"-9223372036854775808"` to `"9223372036854775807"`. Strings are marked
#' as UTF-8.
#'
#' The character `values` of decoded components are lazy: each R string is
#' made when R code first asks for that element (see `lazy` in
#' [vk_read_delim()]). They are character vectors in every way R
#' code can see, `identical()` to ordinary ones and serialized alike;
#' `as.numeric()` and `as.integer()` of `"int64"` values read the numbers
#' without making any text.
#'
#' The delimited-text decoders produce vectors only. A `"dense_matrix"`
#' holds `rows * columns` values in one flat vector, in the order its
#' producer stored them. A `"sparse_matrix"` always has `logical_type`
#' `"float64"` and no `valid` element: it stores only its nonzero entries.
#' `row_offsets` has `rows + 1` entries starting at 0; the entries of row
#' `r` (counted from 0) are at positions `row_offsets[r + 1] + 1` to
#' `row_offsets[r + 2]` of `column_indices` and `values`, and
#' `column_indices` are zero-based columns, strictly increasing within a row.
#'
#' @seealso [vk_decode()], [vk_canonical()].
#' @examples
#' # Two rows, three columns, the entries (0, 2) = 1.5 and (1, 0) = 4.
#' sparse <- list(name = "weights", kind = "sparse_matrix", logical_type = "float64",
#'                rows = 2, columns = 3, row_offsets = c(0, 1, 2),
#'                column_indices = c(2, 0), values = c(1.5, 4))
#' vk_canonical(list(sparse), TRUE)$value
#' @name vellumkite_logical_component
NULL

#' Canonical encoding and digest of components
#'
#' `vk_canonical()` writes a list of logical components in one fixed binary
#' encoding and returns those bytes or their SHA-256 digest. Two lists with
#' the same content give the same bytes, and so the same digest, however they
#' were produced: by [vk_decode()] from a plain or a compressed file, from
#' differently formatted files, or built by hand in R.
#'
#' @usage vk_canonical(components, hash)
#'
#' @param components A list of components in the form described in
#'   [vellumkite_logical_component]; `NULL` counts as an empty list. The
#'   elements are read by position; names on the outer list play no part.
#' @param hash `TRUE` for the digest, `FALSE` for the encoded bytes.
#'
#' @return An envelope `list(value, category, message)` (see
#'   [vellumkite-package]). On success `value` is, when `hash` is `TRUE`,
#'   one string of 64 lower-case hexadecimal digits (the SHA-256 digest of
#'   the encoding); when `hash` is `FALSE`, a raw vector holding the
#'   encoding. Every failure has the category `"decoded-integrity"`, except
#'   an interrupt (`"interrupted"`).
#'
#' @section What the digest depends on:
#' The encoding holds the components in list order (it never sorts them),
#' and for each its name, kind, logical type, shape, its validity flags and
#' its valid values. It does not depend on what an invalid position holds,
#' on the sign of a zero, or on which not-a-number a double holds; R's
#' `NA_real_` is one of them, so a `float64` value that is `NA` with `valid`
#' `TRUE` counts as a valid not-a-number: mark missing values with `valid`
#' `FALSE`. Integer vectors are accepted where doubles are expected and give
#' the same digest as the equal doubles.
#'
#' @section Reading the components:
#' Each element is read by field name (other elements, and the class, are
#' ignored, so hand-built lists need no class); the first element that
#' cannot be read ends the call:
#'
#' * `"expected a logical component"`: the element is not a list.
#' * `"missing field '<field>'"`: a required element is absent; `valid` is
#'   required for vectors and dense matrices, and ignored for sparse ones.
#' * `"expected a nonmissing string"`: `name`, `logical_type` or `kind` is
#'   not one non-missing string.
#' * `"unsupported logical type"`: `logical_type` is not `"float64"`,
#'   `"int64"`, `"string"` or `"bool"`.
#' * `"unsupported component kind"`: `kind` is not `"vector"`,
#'   `"dense_matrix"` or `"sparse_matrix"`.
#' * `"expected numeric values"`: float64 `values`, a dimension or an index
#'   vector is neither double nor integer.
#' * `"expected strings"`: int64 or string `values` is not a character
#'   vector.
#' * `"int64 value is out of range"`: an int64 text is not an optional sign
#'   followed by digits, or lies outside the 64-bit range.
#' * `"expected logical values"`: bool `values` or `valid` is not a logical
#'   vector.
#' * `"validity cannot be missing"`: bool `values` or `valid` holds an `NA`.
#' * `"dimension must be a scalar"`: `rows` or `columns` is not of length 1.
#' * `"dimension or index is outside R's exact integer range"`: a dimension
#'   or index is negative, fractional, not finite or above 2^53 - 1.
#'
#' Here int64 texts may carry a leading plus sign or leading zeros (`"+7"` and
#' `"007"` both read as 7), unlike int64 fields in a delimited artifact.
#'
#' @section Well-formedness:
#' Only well-formed components are encoded; the checks and their messages:
#' * `"component names must be nonempty and unique"`;
#' * `"component values and validity disagree"`: a vector or dense matrix
#'   whose `valid` and `values` differ in length;
#' * `"dense dimensions and values disagree"`: `rows * columns` is not the
#'   number of values;
#' * `"canonical float64 value is infinite"`: a valid float64 value is `Inf`
#'   or `-Inf` (at an invalid position it does not count);
#' * `"sparse matrices must contain float64"`;
#' * `"invalid canonical sparse matrix"`: `row_offsets` is not of length
#'   `rows + 1`, does not start at 0, decreases, or does not end at the number
#'   of values; `column_indices` and `values` differ in length; a column index
#'   is not below `columns`; or a stored value is zero or infinite;
#' * `"sparse indices must increase within rows"`.
#'
#' @section The encoding:
#' All integers are unsigned and little-endian, with no padding. A header of
#' 10 bytes (the text `VKCF`, the 16-bit format version 1, the 32-bit
#' component count) is followed by one record per component: the 32-bit name
#' length and the UTF-8 name, a kind code (1 vector, 2 sparse matrix, 3 dense
#' matrix), a type code (1 float64, 2 int64, 3 string, 4 bool) and the
#' number of dimensions (1 or 2); then the 64-bit length (vector) or rows and
#' columns (matrices); for vectors and dense matrices a validity bitmap (one
#' bit per value, least significant bit first, 1 for valid) and the values:
#' float64 as 8 bytes, int64 as 8 bytes two's complement, string as a
#' 64-bit byte length and the bytes, bool as a second bitmap; an invalid
#' position is written as zero or empty. A sparse matrix writes its number
#' of stored entries, `row_offsets` and `column_indices` as 64-bit integers
#' and its values as 8-byte doubles. Every not-a-number is written as
#' \code{7FF8000000000000} (hexadecimal bit pattern) and `-0` as `0`. The digest
#' is SHA-256 over exactly these bytes.
#'
#' @seealso [vellumkite_logical_component], [vk_decode()].
#' @examples
#' # A vector of two int64 values, the second missing: 43 bytes.
#' counts <- list(name = "x", kind = "vector", logical_type = "int64",
#'                values = c("5", "0"), valid = c(TRUE, FALSE))
#' bytes <- vk_canonical(list(counts), FALSE)$value
#' length(bytes)
#' rawToChar(bytes[1:4])
#'
#' # The placeholder of a missing value does not change the digest.
#' other <- counts
#' other$values <- c("5", "12345")
#' identical(vk_canonical(list(counts), TRUE)$value,
#'           vk_canonical(list(other), TRUE)$value)
#'
#' # Components handed back from a decoding give the decoding's digest.
#' stations <- system.file("extdata", "stations.csv", package = "vellumkite")
#' recipe <- list(columns = list(list(name = "station", type = "string"),
#'                               list(name = "elevation_m", type = "float64"),
#'                               list(name = "readings", type = "int64"),
#'                               list(name = "active", type = "bool"),
#'                               list(name = "note", type = "string")),
#'                delimiter = ",", missing_values = c("NA", ""))
#' decoded <- vk_decode("delimited-text", stations, "none", recipe, TRUE)$value
#' identical(vk_canonical(decoded$components, TRUE)$value, decoded$canonical_digest)
#'
#' # Malformed components fail in the envelope.
#' vk_canonical(list(counts, counts), TRUE)$message
#' vk_canonical(list(list(name = "x", kind = "vector", logical_type = "float64",
#'                        values = Inf, valid = TRUE)), TRUE)$message
#' @name vk_canonical
#' @export vk_canonical
NULL

#' Inflate a gzip-coded HTTP body
#'
#' `vk_http_gzip()` decompresses the body of an HTTP response that arrived
#' with gzip content coding. It is strict: the body must be exactly one
#' complete gzip member and nothing else, so a truncated or padded download
#' is reported instead of being accepted.
#'
#' @usage vk_http_gzip(bytes)
#'
#' @param bytes The body, a raw vector.
#'
#' @return An envelope `list(value, category, message)` (see
#'   [vellumkite-package]). On success `value` is a raw vector holding the
#'   decompressed bytes (possibly empty). On failure the category is
#'   `"decode"` and the message is either
#'   `"gzip stream contains trailing bytes or additional members"` (anything
#'   after the first member: a second member, zero padding) or
#'   `"malformed or truncated gzip stream: "` followed by one of
#'   `"invalid gzip header"`, `"gzip header field too long"`,
#'   `"corrupt gzip stream does not have a matching checksum"` (header CRC,
#'   CRC-32 or length
#'   mismatch), `"corrupt deflate stream"`, `"incomplete deflate stream"` or
#'   `"unexpected end of file"` (also for an empty body).
#'
#' @seealso [vk_decode()] reads gzip files with several members.
#' @examples
#' body <- readBin(system.file("extdata", "http-body.gz", package = "vellumkite"),
#'                 "raw", n = 1024)
#' inflated <- vk_http_gzip(body)
#' cat(rawToChar(inflated$value))
#'
#' # One trailing zero byte, or a missing last byte, is refused.
#' vk_http_gzip(c(body, as.raw(0)))$message
#' vk_http_gzip(body[-length(body)])$message
#' @name vk_http_gzip
#' @export vk_http_gzip
NULL

#' Parse a number by the decoders' grammar
#'
#' `vk_parse_binary64()` reads one text as a double with exactly the grammar
#' and the correctly rounded conversion that [vk_decode()] uses for
#' `"float64"` fields, so that a number text converts in R by the same rules
#' as in an artifact. The one difference: a leading plus sign is accepted here.
#'
#' @usage vk_parse_binary64(value)
#'
#' @param value The text, a single non-missing string. It is taken whole: no
#'   blanks are trimmed.
#'
#' @return An envelope `list(value, category, message)` (see
#'   [vellumkite-package]). On success `value` is a double of length 1, the
#'   binary64 value nearest to the decimal number (ties to even); `"-0"` gives
#'   negative zero, and a number too small for any nonzero double gives a
#'   zero of its sign. On failure the category is `"decode"` and the message
#'   is `"invalid float64 value '<value>'"` for a text outside the grammar, or
#'   `"non-finite float64 value '<value>'"` for a number too large for a
#'   double.
#'
#' @details The grammar: an optional plus or minus sign; one or more digits,
#'   with no leading zero unless the integer part is the single digit `0`;
#'   optionally a full stop and one or more digits; optionally `e` or `E`, an
#'   optional sign and one or more digits. `inf`, `NaN`, hexadecimal numbers, `.5`, `1.`, `01`,
#'   digit grouping and surrounding blanks are all refused.
#'
#' @seealso The section *Types and tokens* of [vk_decode()].
#' @examples
#' vk_parse_binary64("+1.5")$value
#' vk_parse_binary64("6.02214076e23")$value
#' 1 / vk_parse_binary64("-0")$value          # negative zero
#' vk_parse_binary64("1e-400")$value          # too small: zero
#' vk_parse_binary64("1e400")$message          # too large
#' vk_parse_binary64(".5")$message
#' vk_parse_binary64(" 1")$message
#' @name vk_parse_binary64
#' @export vk_parse_binary64
NULL

#' What a path in the store is
#'
#' `vk_store_file_status()` reports what a path currently names, without
#' following a symbolic link at its end, as one of a few fixed words.
#'
#' @usage vk_store_file_status(path)
#'
#' @param path The path, a single non-missing string.
#'
#' @return A character vector of length 1, never `NA` (not an envelope:
#'   every outcome, a system error included, is one of these words; only a
#'   `path` that is not a single non-missing string raises an R error):
#'   * `"file"`: a regular file;
#'   * `"directory"`: a directory;
#'   * `"missing"`: nothing is there, or a directory on the way does not
#'     exist; also for the empty string;
#'   * `"unsupported file type"`: anything else, including a symbolic link
#'     (even one that points to a file or a directory) and device files;
#'   * `"cannot inspect file: "` followed by the system's text, for any
#'     other error (permission denied, an invalid name, ...).
#'
#' @examples
#' vk_store_file_status(system.file("extdata", "stations.csv", package = "vellumkite"))
#' vk_store_file_status(tempdir())
#' vk_store_file_status(file.path(tempdir(), "no-such-dir", "file"))
#' @name vk_store_file_status
#' @export vk_store_file_status
NULL

#' Capability probes
#'
#' Each probe tells whether this build of the library offers one optional
#' feature. In this build all of them answer `FALSE`.
#'
#' | Probe | Feature it asks about |
#' |-------|-----------------------|
#' | `vk_supports_zip_members()` | artifacts that are members of a ZIP archive (the \code{zip:} compression names) |
#' | `vk_supports_tar_members()` | artifacts that are members of a tar archive |
#' | `vk_supports_xz_artifacts()` | xz-compressed artifacts |
#' | `vk_supports_sparse_label_join()` | sparse label joins |
#' | `vk_supports_dense_text_splits()` | dense text training/test splits |
#' | `vk_supports_libsvm_v2()` | version 2 of the LIBSVM recipe |
#' | `vk_supports_libsvm_v3()` | version 3 of the LIBSVM recipe |
#' | `vk_supports_delimited_v4()` | version 4 of the delimited-text recipe |
#' | `vk_supports_libsvm_multilabel()` | multi-label LIBSVM files |
#' | `vk_supports_svmlight_ranking()` | SVMlight ranking files |
#'
#' Code that can use a feature when it is there asks the probe first.
#'
#' @usage
#' vk_supports_zip_members()
#' vk_supports_tar_members()
#' vk_supports_xz_artifacts()
#' vk_supports_sparse_label_join()
#' vk_supports_dense_text_splits()
#' vk_supports_libsvm_v2()
#' vk_supports_libsvm_v3()
#' vk_supports_delimited_v4()
#' vk_supports_libsvm_multilabel()
#' vk_supports_svmlight_ranking()
#'
#' @return `TRUE` or `FALSE` (a logical of length 1, never `NA`; not an
#'   envelope). This build returns `FALSE` from every probe.
#'
#' @seealso [vk_validate] for the format validators.
#' @examples
#' vk_supports_zip_members()
#' probes <- grep("^vk_supports_", getNamespaceExports("vellumkite"), value = TRUE)
#' vapply(sort(probes), function(probe) getExportedValue("vellumkite", probe)(), NA)
#' @name vk_supports
#' @aliases vk_supports_zip_members vk_supports_tar_members
#'   vk_supports_xz_artifacts vk_supports_sparse_label_join
#'   vk_supports_dense_text_splits vk_supports_libsvm_v2 vk_supports_libsvm_v3
#'   vk_supports_delimited_v4 vk_supports_libsvm_multilabel
#'   vk_supports_svmlight_ranking
#' @export vk_supports_zip_members
#' @export vk_supports_tar_members
#' @export vk_supports_xz_artifacts
#' @export vk_supports_sparse_label_join
#' @export vk_supports_dense_text_splits
#' @export vk_supports_libsvm_v2
#' @export vk_supports_libsvm_v3
#' @export vk_supports_delimited_v4
#' @export vk_supports_libsvm_multilabel
#' @export vk_supports_svmlight_ranking
NULL

#' Format validators
#'
#' These routines validate the options of formats that need a newer native
#' library than this build has. Each one answers, for any options text, with
#' a failure that says so; none of them reads any data.
#'
#' | Routine | Message |
#' |---------|---------|
#' | `vk_npy_input_roles()` | `"NumPy requires an updated native library"` |
#' | `vk_validate_hdf5_v1()` | `"HDF5 requires an updated native library"` |
#' | `vk_validate_xlsx_v1()` | `"XLSX requires an updated native library"` |
#' | `vk_validate_geo_table_v1()` | `"GEO tables require an updated native library"` |
#' | `vk_validate_parquet_v1()` | `"Parquet requires an updated native library"` |
#' | `vk_validate_sparse_arff_v1()` | `"sparse ARFF requires an updated native library"` |
#' | `vk_validate_rds_v1()` | `"RDS requires an updated native library"` |
#' | `vk_validate_rdata_v1()` | `"RData requires an updated native library"` |
#'
#' @usage
#' vk_npy_input_roles(options)
#' vk_validate_hdf5_v1(options)
#' vk_validate_xlsx_v1(options)
#' vk_validate_geo_table_v1(options)
#' vk_validate_parquet_v1(options)
#' vk_validate_sparse_arff_v1(options)
#' vk_validate_rds_v1(options)
#' vk_validate_rdata_v1(options)
#'
#' @param options The format's options as one non-missing string (for
#'   example JSON text). Its content is not examined in this build; a value
#'   that is not a single non-missing string raises an R error.
#'
#' @return An envelope `list(value, category, message)` (see
#'   [vellumkite-package]): in this build always `value` `NULL`, `category`
#'   `"unsupported-decoder"` and the routine's message from the table.
#'
#' @seealso [vk_supports] for the capability probes.
#' @examples
#' str(vk_validate_parquet_v1("{}"))
#' vk_npy_input_roles("{}")$message
#' @name vk_validate
#' @aliases vk_npy_input_roles vk_validate_hdf5_v1 vk_validate_xlsx_v1
#'   vk_validate_geo_table_v1 vk_validate_parquet_v1 vk_validate_sparse_arff_v1
#'   vk_validate_rds_v1 vk_validate_rdata_v1
#' @export vk_npy_input_roles
#' @export vk_validate_hdf5_v1
#' @export vk_validate_xlsx_v1
#' @export vk_validate_geo_table_v1
#' @export vk_validate_parquet_v1
#' @export vk_validate_sparse_arff_v1
#' @export vk_validate_rds_v1
#' @export vk_validate_rdata_v1
NULL
