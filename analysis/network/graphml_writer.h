// The links as a GraphML file for Cytoscape, igraph, networkx and the like.
#pragma once

#include <cstdio>
#include <span>

#include "network_data.h"

// Writes an undirected GraphML graph to `out`: one node per gene with at
// least one link, in table order, with node id "n" and the gene's table
// index, and the attributes id, name (string), degree (int), entropy and
// outside_share (double); one edge per link in the list's order, with score
// and reverse_score (int) and mi_bits (double), and p and q (double) only
// when some link has one that is not NaN (their keys are declared only
// then). Doubles are written in the shortest form that reads back exactly;
// text as append_xml_text makes it. Every link's genes must be in `genes`.
// The stream stays open and the caller's; returns false when a write failed.
bool write_graphml(std::FILE* out, std::span<const NetworkLink> links, std::span<const NetworkGene> genes);
