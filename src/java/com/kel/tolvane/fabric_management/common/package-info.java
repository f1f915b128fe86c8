/**
 * Helpers shared by the fabric-management classes: {@link
 * com.kel.tolvane.fabric_management.common.ValuePairIntInt ValuePairIntInt}, the
 * pairs of ints from which {@code TCIData} builds its node maps ((tnode, cnode) and
 * (gnid, tnode)).
 */
package com.kel.tolvane.fabric_management.common;
