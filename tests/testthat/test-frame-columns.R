# vk_read_delim() asks the library for the columns of its data frame in the
# form the frame holds them (frame_request()): the frame must be, byte for
# byte, the one made from the components by vk_as_data_frame()'s route, and
# a failure of the conversion the same failure.

# The frame vk_read_delim() builds from the components, as it did before it
# asked the library for frame columns.
frame_from_components <- function(path, types, int64 = "double", lazy = TRUE,
                                  missing_values = c("NA", ""), bool_values = NULL) {
  ns <- asNamespace("vellumkite")
  types <- ns$column_types(types)
  spelled <- !is.null(bool_values) && !identical(bool_values, ns$library_bool_values)
  recipe_types <- replace(types, spelled & types == "bool", "string")
  options <- ns$delimited_recipe(recipe_types, ",", missing_values)
  envelope <- vk_decode("delimited-text", path, "none", options, FALSE)
  if (!is.null(envelope$category)) stop(envelope$message)
  components <- ns$made_components(envelope$value$components, lazy, int64)
  frame <- ns$delimited_frame(components, types, int64, if (spelled) bool_values)
  if (spelled) attr(frame, "vellumkite_bool_values") <- bool_values
  frame
}

frame_cases <- list(
  every_form = list(
    text = paste0("a,b,c,d,e,f,g,h,i\n",
                  "1,x,2024-01-31,1.5,true,2024-01-31T10:20:30Z,A,5,s\n",
                  "NA,,NA,NA,NA,NA,NA,NA,NA\n",
                  "3,\u00e9t\u00e9,2023-12-01,-0,false,2024-01-31 10:20:30,B,-7,t\n",
                  "9007199254740992,y,2020-02-29,1e300,true,2024-01-31T02:30:15.5+02:00,A,",
                  "2147483647,u\n"),
    types = c(a = "int64", b = "string", c = "date", d = "float64", e = "bool", f = "datetime",
              g = "factor", h = "integer", i = "skip")),
  # Valid empty texts beside missing ones, and texts that hardly repeat.
  empty_and_distinct = list(
    text = paste0("k,v,w\n", paste0(sprintf("%d,t%d,%s", 1:3000, 1:3000,
                                            c("", "q", "r")[1:3000 %% 3 + 1]),
                                    collapse = "\n"), "\nNA,NA,NA\n"),
    types = c(k = "integer", v = "factor", w = "factor"), missing_values = "NA"),
  spelled_bools = list(text = "x,y\nTrue,1\nFalse,NA\n,3\n", types = c(x = "bool", y = "int64"),
                       bool_values = c("True", "False")),
  no_rows = list(text = "x,y,z\n", types = c(x = "date", y = "factor", z = "integer"))
)

test_that("the frame of library-made columns is the frame of the components", {
  for (name in names(frame_cases)) {
    case <- frame_cases[[name]]
    path <- write_artifact(case$text)
    missing_values <- case$missing_values %||% c("NA", "")
    for (int64 in c("double", "character", "integer64")) {
      if (int64 == "integer64" && !requireNamespace("bit64", quietly = TRUE)) next
      for (lazy in c(TRUE, FALSE)) {
        label <- sprintf("%s, int64 = %s, lazy = %s", name, int64, lazy)
        read <- vk_read_delim(path, case$types, int64 = int64, lazy = lazy,
                              missing_values = missing_values, bool_values = case$bool_values)
        expected <- frame_from_components(path, case$types, int64, lazy, missing_values,
                                          case$bool_values)
        expect_identical(serialize(read, NULL), serialize(expected, NULL), label = label)
        expect_identical(vk_digest(read), vk_digest(expected), label = label)
      }
    }
  }
})

test_that("a value its frame column cannot hold fails as it does from the components", {
  cases <- list(
    list("x\n1\n9007199254740993\n", c(x = "int64"), "double"),
    list("x\n1\n2147483648\n", c(x = "integer"), "double"),
    list("x\n1\n-2147483648\n", c(x = "integer"), "double"),
    list("x\n2024-01-31\n2024-02-30\n", c(x = "date"), "double"),
    list("x\nyes\nmaybe\n", c(x = "bool"), "double", c("yes", "no")),
    list("x\nb\n\n", c(x = "date"), "double", NULL, "NA"))
  for (case in cases) {
    path <- write_artifact(case[[1]])
    missing_values <- if (length(case) >= 5) case[[5]] else c("NA", "")
    expected <- tryCatch(frame_from_components(path, case[[2]], case[[3]], TRUE, missing_values,
                                               if (length(case) >= 4) case[[4]]),
                         vellumkite_error = function(condition) condition$library_message)
    failure <- tryCatch(vk_read_delim(path, case[[2]], int64 = case[[3]],
                                      missing_values = missing_values,
                                      bool_values = if (length(case) >= 4) case[[4]]),
                        vellumkite_error = function(condition) condition)
    expect_s3_class(failure, "vellumkite_decode_error")
    expect_identical(failure$library_message, expected, label = case[[1]])
  }
})
