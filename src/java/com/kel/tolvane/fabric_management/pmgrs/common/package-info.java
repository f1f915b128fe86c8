/**
 * The records {@code DIVizira} converts to and from the platform's native records, as plain
 * classes with public fields.
 *
 * <p>A controller's configuration: {@link
 * com.kel.tolvane.fabric_management.pmgrs.common.RsmConfiguration RsmConfiguration} holds an
 * {@link com.kel.tolvane.fabric_management.pmgrs.common.RsmController RsmController} (and the
 * TCI ids to install or enable on), which holds its {@link
 * com.kel.tolvane.fabric_management.pmgrs.common.RoutingData RoutingData} and {@link
 * com.kel.tolvane.fabric_management.pmgrs.common.NetMember NetMember}s; the routing holds
 * {@link com.kel.tolvane.fabric_management.pmgrs.common.TCIData TCIData} (each with three
 * {@link com.kel.tolvane.fabric_management.pmgrs.common.LinkData LinkData}), {@link
 * com.kel.tolvane.fabric_management.pmgrs.common.StripeGroup StripeGroup}s and {@link
 * com.kel.tolvane.fabric_management.pmgrs.common.RoutingPolicy RoutingPolicy}s with their
 * preferred {@link com.kel.tolvane.fabric_management.pmgrs.common.Route Route}s.
 *
 * <p>The live fabric status: {@link
 * com.kel.tolvane.fabric_management.pmgrs.common.RsmTCIData_kstat RsmTCIData_kstat} (a TCI in
 * use), {@link com.kel.tolvane.fabric_management.pmgrs.common.LinkData_kstat LinkData_kstat}
 * (a link) and {@link com.kel.tolvane.fabric_management.pmgrs.common.RouteData_kstat
 * RouteData_kstat} (a route toward a host, with its {@link
 * com.kel.tolvane.fabric_management.pmgrs.common.RouteData_kstat_TCI RouteData_kstat_TCI}s and
 * their {@link com.kel.tolvane.fabric_management.pmgrs.common.RouteData_kstat_TCILink
 * RouteData_kstat_TCILink}s).
 */
package com.kel.tolvane.fabric_management.pmgrs.common;
