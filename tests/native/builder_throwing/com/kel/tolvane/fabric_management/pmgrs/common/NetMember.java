// Test-only replacement: its constructor throws for the marker value (BuilderMarker).
package com.kel.tolvane.fabric_management.pmgrs.common;

public class NetMember {
    public int cnodeid;
    public long fmnodeid;
    public String hostname;
    /** ncslice numbers; the library keeps the first eight, each as its low 8 bits. */
    public int[] exported_ncslices;
    public int[] imported_ncslices;
    public int comm_ncslice;
    public long comm_offset;
    public long local_offset;

    public NetMember(int cnodeid, long fmnodeid, String hostname, int[] exported_ncslices, int[] imported_ncslices,
            int comm_ncslice, long comm_offset, long local_offset) {
        Refusal.refuse(fmnodeid == BuilderMarker.MARK, "NetMember");
        this.cnodeid = cnodeid;
        this.fmnodeid = fmnodeid;
        this.hostname = hostname;
        this.exported_ncslices = exported_ncslices;
        this.imported_ncslices = imported_ncslices;
        this.comm_ncslice = comm_ncslice;
        this.comm_offset = comm_offset;
        this.local_offset = local_offset;
    }
}
