MotionModelASCII
// c
	Version: 107
// a
// b
// c
Mesh{
	"M"
	""
	// m
	1 0 0
	0 1 0
	0 0 1
	0 0 0
	"Mat"
	NumTexChannels: 1
	Triangles: 1
	0 1 70000 0
	Vertices: 3
	0 0 0 0 0 0 1 1 1 1 0 0
	0 1 0 0 0 0 1 1 1 1 0 0
	0 0 1 0 0 0 1 1 1 1 0 0
}
Mesh{
	"N"
	""
	// m
	1 0 0
	0 1 0
	0 0 1
	0 0 0
	"Mat"
	NumTexChannels: 1
	Triangles: 1
	0 1 3 0
	Vertices: 3
	0 0 0 0 0 0 1 1 1 1 0 0
	0 1 0 0 0 0 1 1 1 1 0 0
	0 0 1 0 0 0 1 1 1 1 0 0
}
