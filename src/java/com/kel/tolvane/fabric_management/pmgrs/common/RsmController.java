package com.kel.tolvane.fabric_management.pmgrs.common;

/** A controller's configuration record: its identity, its routing and the members of its network. */
public class RsmController {
    public int config_protocol_version;
    public int controller_id;
    public long fmnode_id;
    public String hostname;
    public long version_stamp;
    public int cnodeid;
    public RoutingData routing;
    public NetMember[] members;

    public RsmController(int config_protocol_version, int controller_id, long fmnode_id, String hostname,
            long version_stamp, int cnodeid, RoutingData routing, NetMember[] members) {
        this.config_protocol_version = config_protocol_version;
        this.controller_id = controller_id;
        this.fmnode_id = fmnode_id;
        this.hostname = hostname;
        this.version_stamp = version_stamp;
        this.cnodeid = cnodeid;
        this.routing = routing;
        this.members = members;
    }
}
