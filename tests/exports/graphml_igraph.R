# GraphML files written by the library read back through R's igraph with every
# node, edge and attribute as written (the sample program says what was).
# Then a graph the tool wrote on the bundled example, against its pair list.
#   Rscript graphml_igraph.R GRAPHML_SAMPLE SCRATCH_FOLDER TOLBRANE EXAMPLE_TABLE
if (!requireNamespace("igraph", quietly = TRUE)) {
  cat("igraph is missing (Debian: r-cran-igraph): GraphML read-back through igraph not run\n")
  quit(status = 77)
}
suppressPackageStartupMessages(library(igraph))
arguments <- commandArgs(trailingOnly = TRUE)
sample <- arguments[1]
scratch <- arguments[2]

text <- function(hex) {
  vapply(hex, function(h) {
    if (h == "-") return("")
    bytes <- as.raw(strtoi(substring(h, seq(1, nchar(h), 2), seq(2, nchar(h), 2)), 16L))
    s <- rawToChar(bytes)
    Encoding(s) <- "UTF-8"
    s
  }, "", USE.NAMES = FALSE)
}

check <- function(condition, what) {
  if (!isTRUE(condition)) stop(what, call. = FALSE)
}

for (kind in c("plain", "p-values", "empty", "nasty-text")) {
  folder <- file.path(scratch, kind)
  dir.create(folder, recursive = TRUE, showWarnings = FALSE)
  status <- system2(sample, c(folder, kind))
  check(status == 0, paste(kind, ": the sample program failed"))
  nodes <- read.delim(file.path(folder, "expected_nodes.tsv"), colClasses = "character")
  edges <- read.delim(file.path(folder, "expected_edges.tsv"), colClasses = "character")
  graph <- read_graph(file.path(folder, "graph.graphml"), format = "graphml")
  check(!is_directed(graph), paste(kind, ": the graph is directed"))
  check(vcount(graph) == nrow(nodes), paste(kind, ": node count"))
  check(ecount(graph) == nrow(edges), paste(kind, ": edge count"))
  if (nrow(nodes) > 0) {
    check(identical(enc2utf8(V(graph)$id), text(nodes$id)), paste(kind, ": node ids"))
    check(identical(enc2utf8(V(graph)$name), text(nodes$name)), paste(kind, ": node names"))
    check(identical(as.numeric(V(graph)$degree), as.numeric(nodes$degree)), paste(kind, ": degree attribute"))
    check(identical(as.numeric(degree(graph)), as.numeric(nodes$degree)), paste(kind, ": degrees of the graph"))
    check(identical(V(graph)$entropy, as.numeric(nodes$entropy)), paste(kind, ": entropy"))
    check(identical(V(graph)$outside_share, as.numeric(nodes$outside_share)), paste(kind, ": outside share"))
  }
  if (nrow(edges) > 0) {
    # Node k of the file is vertex k; edges keep the file's order.
    ends_read <- as_edgelist(graph, names = FALSE)
    position <- setNames(seq_len(nrow(nodes)), nodes$node)
    ends_written <- cbind(position[edges$source], position[edges$target])
    check(all(pmin(ends_read[, 1], ends_read[, 2]) == pmin(ends_written[, 1], ends_written[, 2])) &&
          all(pmax(ends_read[, 1], ends_read[, 2]) == pmax(ends_written[, 1], ends_written[, 2])),
          paste(kind, ": edge ends"))
    check(identical(as.numeric(E(graph)$score), as.numeric(edges$score)), paste(kind, ": score"))
    check(identical(as.numeric(E(graph)$reverse_score), as.numeric(edges$reverse_score)),
          paste(kind, ": reverse score"))
    check(identical(E(graph)$mi_bits, as.numeric(edges$mi_bits)), paste(kind, ": MI"))
    for (key in c("p", "q")) {
      if (all(edges[[key]] == "absent")) {
        check(!(key %in% edge_attr_names(graph)), paste(kind, ":", key, "should not be declared"))
      } else {
        check(identical(edge_attr(graph, key), as.numeric(edges[[key]])), paste(kind, ":", key))
      }
    }
  }
  cat(kind, ": ", vcount(graph), " nodes and ", ecount(graph), " edges read back as written\n", sep = "")
}

tool <- arguments[3]
example <- arguments[4]
folder <- file.path(scratch, "tool")
dir.create(folder, recursive = TRUE, showWarnings = FALSE)
status <- system2(tool, c("-i", example, "-s", "0.5", "-o", file.path(folder, "pairs.mi"),
                          "-f", file.path(folder, "kept.flt"), "-g", file.path(folder, "graph.graphml")),
                  stdout = FALSE)
check(status == 0, "tool: the run failed")
pairs <- read.delim(file.path(folder, "pairs.mi"), colClasses = "character")
kept <- read.delim(file.path(folder, "kept.flt"), colClasses = "character", check.names = FALSE)
graph <- read_graph(file.path(folder, "graph.graphml"), format = "graphml")
check(vcount(graph) == nrow(kept), "tool: node count against the filtered table")
check(identical(V(graph)$id, kept[[1]]), "tool: node ids against the filtered table")
check(ecount(graph) == nrow(pairs), "tool: edge count against the pair list")
ends <- as_edgelist(graph, names = FALSE)
read_pairs <- paste(V(graph)$id[ends[, 1]], V(graph)$id[ends[, 2]], E(graph)$score)
listed <- paste(trimws(pairs[[1]]), trimws(pairs[[2]]), as.numeric(pairs[[3]]))
check(identical(sort(read_pairs), sort(listed)), "tool: edges and scores against the pair list")
cat("tool: ", vcount(graph), " nodes and ", ecount(graph), " edges match the pair list\n", sep = "")
