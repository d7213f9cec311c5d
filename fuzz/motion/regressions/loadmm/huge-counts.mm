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
	Triangles: 2000000000
	0 1 2 0
	Vertices: 2000000000
